#pragma once
// The stored articles as the front end lists them: the rows of a feed's entry folders or of a
// site's saved pages, and the saved sites. Every call reads the folders, article.md and
// meta.json files and sites.json again; nothing is written and no failure is reported: a folder
// that cannot give a row gives none.
//
// The caller holds the manager's read lock for the whole listing.

#include <string_view>
#include <vector>

#include "feeds/records.hpp"
#include "feeds/store/feed_store.hpp"

namespace doroze::feeds {

// The rows of "<feed id>/<folder>", newest folder first; none for an id that is not one plain
// folder name of the feeds folder.
std::vector<EntryInfo> feed_entry_rows(const FeedStore& store, std::string_view feed_id);

// The rows of "saved/<site id>/<folder>", newest folder first.
std::vector<EntryInfo> saved_article_rows(const FeedStore& store, std::string_view site_id);

// Every site of sites.json with its number of page folders; icon paths joined to the feeds
// folder.
std::vector<SavedSite> saved_site_rows(const FeedStore& store);

// The feeds folder and a stored relative path ("saved/x/favicon.png"), joined with "/"; the
// stored text kept as it is. None when the joined path is not UTF-8 (it would read as another).
std::optional<std::string> store_path_text(const FeedStore& store, std::string_view relative);

}  // namespace doroze::feeds
