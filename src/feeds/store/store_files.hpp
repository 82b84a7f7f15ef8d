#pragma once
// The records of the feed store's two files, `feeds.json` (the subscriptions and the global
// settings) and `state.json` (the read and starred marks of stored articles), each described
// once by its field table, with the strict reader and the pretty writer of each file.
//
// Reading: a file is one JSON object; unknown members are skipped; a missing member takes its
// default where it has one and otherwise rejects the whole file, as do a wrong type, a member
// given twice, a byte-order mark, invalid UTF-8 and anything but white space after the object.
// Writing: every member, in table order, two-space indentation, no final line break.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {

// The global settings: the pause between two background refreshes of every subscription (0:
// none) and the retention a new subscription is given.
struct FeedDefaults {
  std::uint32_t refresh_interval_minutes = 60;
  std::uint32_t retention = 100;
  bool operator==(const FeedDefaults&) const = default;
};

constexpr auto describe(Of<FeedDefaults>) {
  using D = FeedDefaults;
  return record<D>("FeedDefaults", "feeds", "",
                   field("refresh_interval_minutes", &D::refresh_interval_minutes),
                   field("retention", &D::retention));
}

struct FeedSubscription {
  std::string id;  // the feed id: the slug of its title, also its folder's name
  std::string url;
  std::string title;
  std::string site_url;                     // empty when the feed names no site
  std::optional<std::string> favicon_path;  // "<id>/favicon.png", relative to the feeds folder
  std::string added_at;                     // RFC 3339, UTC
  std::optional<std::string> last_fetched;  // RFC 3339, UTC
  std::uint32_t retention = 0;              // newest unstarred entries kept by pruning
  bool notify = true;
  bool operator==(const FeedSubscription&) const = default;
};

constexpr auto describe(Of<FeedSubscription>) {
  using S = FeedSubscription;
  return record<S>("FeedSubscription", "feeds", "", field("id", &S::id), field("url", &S::url),
                   field("title", &S::title), field("site_url", &S::site_url),
                   field("favicon_path", &S::favicon_path), field("added_at", &S::added_at),
                   field("last_fetched", &S::last_fetched), field("retention", &S::retention),
                   field("notify", &S::notify));
}

// The content of feeds.json.
struct FeedsConfig {
  std::vector<FeedSubscription> feeds;  // in the order they were added; ids are unique
  FeedDefaults defaults;
  bool operator==(const FeedsConfig&) const = default;
};

constexpr auto describe(Of<FeedsConfig>) {
  using C = FeedsConfig;
  return record<C>("FeedsConfig", "feeds", "", field("feeds", &C::feeds).may_be_absent(),
                   field("defaults", &C::defaults).may_be_absent());
}

// The marks of one stored article; an article without a record is neither read nor starred.
struct EntryState {
  bool read = false;
  bool starred = false;
  std::optional<std::string> read_at;  // RFC 3339, UTC
  bool operator==(const EntryState&) const = default;
};

constexpr auto describe(Of<EntryState>) {
  using E = EntryState;
  return record<E>("EntryState", "feeds", "", field("read", &E::read).may_be_absent(),
                   field("starred", &E::starred).may_be_absent(), field("read_at", &E::read_at));
}

// The content of state.json: records by entry id ("<feed id>/<stem>", "saved/<site>/<slug>").
struct FeedState {
  std::map<std::string, EntryState, std::less<>> entries;
  bool operator==(const FeedState&) const = default;
};

constexpr auto describe(Of<FeedState>) {
  using S = FeedState;
  return record<S>("FeedState", "feeds", "", field("entries", &S::entries).may_be_absent());
}

// A store file (feeds.json, state.json, sites.json, meta.json) holds one JSON object; the codec
// alone would also take a record's array form.
template <class T>
Result<T> read_store_object(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed) return std::move(parsed).take_error();
  if (!parsed->is_object()) return fail(codec_text::invalid_type(*parsed, "an object"));
  return read_json<T>(*parsed);
}

Result<FeedsConfig> parse_feeds_config(std::string_view text);
std::string write_feeds_config(const FeedsConfig& config);

Result<FeedState> parse_feed_state(std::string_view text);
std::string write_feed_state(const FeedState& state);

}  // namespace doroze
