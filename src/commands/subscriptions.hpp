#pragma once
// The subscription commands: subscribing to a feed, refreshing one subscription and refreshing all.
// Rows of the command table (commands/command_table.hpp); the bodies are in subscriptions.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/schema.hpp"
#include "feeds/records.hpp"

namespace doroze::commands {

using S = StateKey;

struct SubscribeFeed {
  static constexpr std::string_view name = "subscribe_feed";
  static constexpr StateKeys states{S::Manager};
  using Answer = FeedInfo;
  static constexpr auto arguments() {
    return std::tuple{argument("url", &SubscribeFeed::url),
                      argument("count", &SubscribeFeed::count)};
  }
  std::string url;
  std::optional<std::uint32_t> count;
};

struct RefreshFeed {
  static constexpr std::string_view name = "refresh_feed";
  static constexpr StateKeys states{S::Manager};
  using Answer = std::vector<EntryInfo>;
  static constexpr auto arguments() {
    return std::tuple{argument("feed_id", &RefreshFeed::feed_id)};
  }
  std::string feed_id;
};

struct RefreshAllFeeds {
  static constexpr std::string_view name = "refresh_all_feeds";
  static constexpr StateKeys states{S::Manager};
  using Answer = FeedRefreshResult;
};

}  // namespace doroze::commands
