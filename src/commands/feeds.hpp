/*
 * Every record here lists the Manager state, so a call made without a feed manager is refused by
 * the dispatcher before its body runs. The bodies rely on this, because they dereference the
 * manager without a test of their own. A record without arguments() takes nothing from the call.
 */
#pragma once
// The feed commands: the subscription list and counts, the global and per-feed settings,
// unsubscribing, the read and starred marks, and inspecting an address. Rows of the command table
// (commands/command_table.hpp); the bodies are in feeds.cpp.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/schema.hpp"
#include "feeds/records.hpp"

namespace doroze::commands {

using S = StateKey;

// The address is looked up through the manager's client, so a slow site does not hold up commands
// waiting for the store.
struct InspectUrl {
  static constexpr std::string_view name = "inspect_url";
  static constexpr StateKeys states{S::Manager};
  using Answer = UrlInspection;
  static constexpr auto arguments() { return std::tuple{argument("url", &InspectUrl::url)}; }
  std::string url;
};

// Takes the subscription's id, not its address; the removal runs under the store's write lock.
struct UnsubscribeFeed {
  static constexpr std::string_view name = "unsubscribe_feed";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &UnsubscribeFeed::feed_id)};
  }
  std::string feed_id;
};

// Answers one row per subscription, in the order of the store's configuration. Unread counts are
// taken once for the whole list, and a feed with no count gets 0.
struct ListFeeds {
  static constexpr std::string_view name = "list_feeds";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<FeedInfo>;
};

struct MarkEntryRead {
  static constexpr std::string_view name = "mark_entry_read";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("entry_id", &MarkEntryRead::entry_id)};
  }
  std::string entry_id;
};

// Flips the mark instead of setting it: a second call with the same entry_id undoes the first, so
// a repeated call is not harmless.
struct MarkEntryStarred {
  static constexpr std::string_view name = "mark_entry_starred";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("entry_id", &MarkEntryStarred::entry_id)};
  }
  std::string entry_id;
};

struct MarkFeedAllRead {
  static constexpr std::string_view name = "mark_feed_all_read";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &MarkFeedAllRead::feed_id)};
  }
  std::string feed_id;
};

// Keyed by feed id. ListFeeds reads an id missing from the same counts as 0, and a reader of this
// map should do likewise.
struct GetUnreadCounts {
  static constexpr std::string_view name = "get_unread_counts";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::map<std::string, std::uint32_t>;
};

struct GetFeedDefaults {
  static constexpr std::string_view name = "get_feed_defaults";
  static constexpr StateKeys states{S::Manager};
  using Answer = FeedDefaults;
};

// Both values are passed to the store as one record, so to change only the interval the caller
// must also send the current retention.
struct UpdateFeedDefaults {
  static constexpr std::string_view name = "update_feed_defaults";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{
        argument("refresh_interval_minutes", &UpdateFeedDefaults::refresh_interval_minutes),
        argument("retention", &UpdateFeedDefaults::retention)};
  }
  std::uint32_t refresh_interval_minutes = 0;
  std::uint32_t retention = 0;
};

// Changes the retention of the one feed named by feed_id, whereas UpdateFeedDefaults sets the
// global value.
struct UpdateFeedRetention {
  static constexpr std::string_view name = "update_feed_retention";
  static constexpr StateKeys states{S::Manager};
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &UpdateFeedRetention::feed_id),
                      argument("retention", &UpdateFeedRetention::retention)};
  }
  std::string feed_id;
  std::uint32_t retention = 0;
};

}  // namespace doroze::commands
