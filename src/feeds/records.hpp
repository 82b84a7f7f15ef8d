#pragma once
// The rows the feed commands answer with, each described once by its field table: every member
// always written, in table order, an absent text as null. `FeedDefaults` is the record of
// feeds.json (store/store_files.hpp) and `UrlInspection` the answer of discovery
// (discover/discover.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feeds/discover/discover.hpp"
#include "feeds/store/store_files.hpp"
#include "support/codec.hpp"

namespace doroze {

// One subscription as the front end lists it.
struct FeedInfo {
  std::string id;
  std::string url;
  std::string title;
  std::string site_url;
  // The icon's path: the feeds folder joined with the stored relative path in a listing; the
  // stored relative path itself in the answer of subscribing.
  std::optional<std::string> favicon_path;
  std::uint32_t unread_count = 0;
  std::uint32_t total_count = 0;  // the feed's entry folders
  std::uint32_t retention = 0;
  // The feed's stored entries whose page could not be fetched (stored from the feed's own
  // text; each refresh tries them again).
  std::uint32_t unfetched_count = 0;
  bool operator==(const FeedInfo&) const = default;
};

constexpr auto describe(Of<FeedInfo>) {
  using F = FeedInfo;
  return record<F>("FeedInfo", "feeds", "", field("id", &F::id), field("url", &F::url),
                   field("title", &F::title), field("site_url", &F::site_url),
                   field("favicon_path", &F::favicon_path), field("unread_count", &F::unread_count),
                   field("total_count", &F::total_count), field("retention", &F::retention),
                   field("unfetched_count", &F::unfetched_count));
}

// One stored article (a feed entry or a saved page) as the front end lists it.
struct EntryInfo {
  std::string id;       // "<feed id>/<folder>" or "saved/<site id>/<folder>"
  std::string feed_id;  // "<feed id>" or "saved/<site id>"
  std::string title;
  std::optional<std::string> author;
  std::optional<std::string> date;
  std::string source_url;    // empty when none is known
  std::string article_path;  // absolute path of its article.md
  std::optional<std::string> preview_path;
  std::optional<std::string> og_description;
  bool read = false;
  bool starred = false;
  // Why the entry's page could not be fetched: its article holds the feed's own text until a
  // later refresh has the page. None for a saved page and an entry whose page was had.
  std::optional<std::string> fetch_error = std::nullopt;
  bool operator==(const EntryInfo&) const = default;
};

constexpr auto describe(Of<EntryInfo>) {
  using E = EntryInfo;
  return record<E>("EntryInfo", "feeds", "", field("id", &E::id), field("feed_id", &E::feed_id),
                   field("title", &E::title), field("author", &E::author), field("date", &E::date),
                   field("source_url", &E::source_url), field("article_path", &E::article_path),
                   field("preview_path", &E::preview_path),
                   field("og_description", &E::og_description), field("read", &E::read),
                   field("starred", &E::starred), field("fetch_error", &E::fetch_error));
}

// One site whose pages were saved.
struct SavedSite {
  std::string id;
  std::string domain;
  std::string title;
  std::optional<std::string> favicon_path;
  bool has_feed = false;
  std::optional<std::string> feed_url;
  std::uint32_t article_count = 0;
  bool operator==(const SavedSite&) const = default;
};

constexpr auto describe(Of<SavedSite>) {
  using S = SavedSite;
  return record<S>("SavedSite", "feeds", "", field("id", &S::id), field("domain", &S::domain),
                   field("title", &S::title), field("favicon_path", &S::favicon_path),
                   field("has_feed", &S::has_feed), field("feed_url", &S::feed_url),
                   field("article_count", &S::article_count));
}

// The outcome of refreshing every subscription.
struct FeedRefreshResult {
  std::uint32_t feeds_refreshed = 0;
  std::uint32_t new_entries = 0;
  std::vector<std::string> errors;  // "{feed id}: {failure}", in refresh order
  // Entries stored or tried again by these refreshes whose page could not be fetched.
  std::uint32_t unfetched_entries = 0;
  bool operator==(const FeedRefreshResult&) const = default;
};

constexpr auto describe(Of<FeedRefreshResult>) {
  using R = FeedRefreshResult;
  return record<R>("FeedRefreshResult", "feeds", "", field("feeds_refreshed", &R::feeds_refreshed),
                   field("new_entries", &R::new_entries), field("errors", &R::errors),
                   field("unfetched_entries", &R::unfetched_entries));
}

}  // namespace doroze
