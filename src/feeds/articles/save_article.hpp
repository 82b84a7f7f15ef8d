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

#include <optional>
#include <string>
#include <string_view>

#include "feeds/extract/article.hpp"
#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/manager.hpp"
#include "feeds/records.hpp"
#include "support/result.hpp"

namespace doroze::feeds {

// How a feed entry is stored.
struct EntrySaving {
  // The folder the caller chose for it (articles/entry_folders.hpp).
  std::optional<std::string> folder;
  // The folder holds the entry made from the feed's own text or with pictures left for later
  // (entry.json), and what was left is tried again, the try counted in entry.json: its page
  // while the folder holds the feed's own text (a page that still cannot be had leaves the
  // stored article as it is, its row saying why), else only the pictures the record names. A
  // retry keeps every picture and preview stored before as it is.
  bool retry = false;
  // The article is written only while the feed is subscribed, under the feed's lock
  // (store/feed_lock.hpp): "Feed '{}' is no longer subscribed" once it is not.
  bool while_subscribed = false;
  // The operation's client, whose download budget and address rule the requests share.
  const HttpClient* client = nullptr;
  // The entry's page as fetched already from its link through that client (fetch_article),
  // or its fetch's error; fetched here when absent.
  std::optional<Result<FetchedArticle>> page;
};

// Stores one entry of the feed `feed_id`, fetched from `link` (the entry's link), in the folder
// the caller chose for it, or, when none is given or another article took that name meanwhile,
// in the entry's own folder or the first free one of its stem. A folder that holds the entry
// already is replaced, keeping the files the new write does not make again (an earlier preview,
// images). An entry whose page cannot be had (an error answer, a time-out, a refused
// connection, a page that gives no article) is stored from what the feed itself carries (its
// content or summary, converted as a page's article is, else a link to its page); its row and
// its entry.json say why, and a later refresh tries the page again. Its requests go through
// `saving.client`, the subscription's or the refresh's (HttpClient::for_operation), or, without
// one, through one for the feed's own address as subscribed.
Result<EntryInfo> save_feed_entry(FeedManager& manager, std::string_view feed_id,
                                  const FeedEntry& entry, std::string_view link,
                                  EntrySaving saving);
Result<EntryInfo> save_feed_entry(FeedManager& manager, std::string_view feed_id,
                                  const FeedEntry& entry, std::string_view link,
                                  std::optional<std::string> folder = std::nullopt,
                                  const HttpClient* client = nullptr);

// The article of an entry made from the feed's own text: its content or summary as Markdown
// (the images it shows to be stored as a page's are), else a link to its page. Its relative
// references resolve against `link`, or against `feed_url` when the link is no web address.
ExtractedArticle article_from_feed(const FeedEntry& entry, std::string_view link,
                                   std::string_view feed_url);

// Stores the page at `url` under "saved/<site id>/": in the folder that holds it already, else
// in the slug of its title (with a suffix when another page has it), and registers the site in
// saved/sites.json when it is not there yet. "Could not extract domain from URL" when the
// address has no host.
Result<EntryInfo> save_web_page(FeedManager& manager, std::string_view url);

// Fetches the source of the article.md at `article_path` again and rewrites its folder from
// scratch, keeping the old feed line. The path must lie inside the feeds folder, and nothing on
// the way to it may be a symbolic link ("Invalid article path").
Result<EntryInfo> reload_saved_article(FeedManager& manager, std::string_view article_path);

}  // namespace doroze::feeds
