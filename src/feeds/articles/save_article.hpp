#pragma once
// The three ways an article folder is written: a feed entry (by subscribing and refreshing), a
// web page the user saves (grouped under its site, which is registered on its first page), and
// an article fetched again from the source its article.md names. Each fetches and extracts
// first, so a failed fetch writes nothing, then writes the folder whole
// (articles/article_folder.hpp) and answers the new row.
//
// The manager's lock is held only for reading the subscription title and for the small
// sites.json work, never during a request or an article write, so a caller must hold no guard
// of it while these run.

#include <string_view>

#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/manager.hpp"
#include "feeds/records.hpp"
#include "support/result.hpp"

namespace doroze::feeds {

// Stores one entry of the feed `feed_id` in "<feed id>/<entry stem>", fetched from `link` (the
// entry's link). A folder of that name is replaced, keeping the files the new write does not
// make again (an earlier preview, images).
Result<EntryInfo> save_feed_entry(FeedManager& manager, std::string_view feed_id,
                                  const FeedEntry& entry, std::string_view link);

// Stores the page at `url` in "saved/<site id>/<slug of its title>" and registers the site in
// saved/sites.json when it is not there yet. "Could not extract domain from URL" when the
// address has no host.
Result<EntryInfo> save_web_page(FeedManager& manager, std::string_view url);

// Fetches the source of the article.md at `article_path` again and rewrites its folder from
// scratch, keeping the old feed line. The path must lie inside the feeds folder, and nothing on
// the way to it may be a symbolic link ("Invalid article path").
Result<EntryInfo> reload_saved_article(FeedManager& manager, std::string_view article_path);

}  // namespace doroze::feeds
