// The choices of subscription, refresh and the scheduler that need no network: which feeds are
// due, which entries a refresh stores, how many a subscription stores, the feed id of a title,
// the scheduler's pause, and the token that ends a wait.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "feeds/subscribe/due.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/scheduler.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "support/time_parse.hpp"

namespace doroze::feeds {
namespace {

using namespace std::chrono_literals;

FeedSubscription fetched_at(std::string id, std::optional<std::string> last_fetched) {
  FeedSubscription feed;
  feed.id = std::move(id);
  feed.last_fetched = std::move(last_fetched);
  return feed;
}

TEST(SelectDueFeeds, CountsWholeMinutesAgainstTheInterval) {
  const UtcMoment now = *parse_rfc3339("2025-01-31T12:00:00+00:00");
  const std::vector<FeedSubscription> feeds = {
      fetched_at("never", std::nullopt),
      fetched_at("garbled", "yesterday"),
      fetched_at("no-offset", "2025-01-31T10:00:00"),           // the offset is required
      fetched_at("60m59s", "2025-01-31T10:59:01+00:00"),        // 60 whole minutes: not due
      fetched_at("61m", "2025-01-31T10:59:00+00:00"),           // due
      fetched_at("fraction", "2025-01-31T10:58:59.999+00:00"),  // 61 minutes and a bit
      fetched_at("blank", "2025-01-31 10:58:00Z"),              // a blank separates too
      fetched_at("lower-t", "2025-01-31t10:58:00+00:00"),
      fetched_at("other-zone", "2025-01-31T11:30:00+01:00"),  // 10:30 UTC
      fetched_at("future", "2025-01-31T13:00:00+00:00"),      // negative: never due
      fetched_at("just-now", "2025-01-31T12:00:00.5+00:00"),
  };
  EXPECT_EQ(select_due_feeds(feeds, now, 60),
            (std::vector<std::string>{"never", "garbled", "no-offset", "61m", "fraction", "blank",
                                      "lower-t", "other-zone"}));
  // An interval of 0: any whole minute since the last fetch makes it due.
  EXPECT_EQ(select_due_feeds({fetched_at("59s", "2025-01-31T11:59:01+00:00"),
                              fetched_at("1m", "2025-01-31T11:59:00+00:00")},
                             now, 0),
            std::vector<std::string>{"1m"});
  // The largest setting, widened: nothing fetched since year 1 is due.
  EXPECT_TRUE(select_due_feeds({fetched_at("old", "0001-01-01T00:00:00+00:00")}, now,
                               std::numeric_limits<std::uint32_t>::max())
                  .empty());
  EXPECT_EQ(collect_feed_ids(feeds).size(), feeds.size());
  EXPECT_EQ(collect_feed_ids(feeds).front(), "never");
}

FeedEntry entry(std::string title, std::optional<std::string> date, bool linked = true) {
  return FeedEntry{std::move(title),
                   linked ? std::optional<std::string>("https://x.example/") : std::nullopt,
                   std::nullopt, std::move(date)};
}

TEST(ChooseNewEntries, StoresOnlyWhatPruningWouldKeep) {
  const std::vector<FeedEntry> feed = {
      entry("E", "2024-03-05T00:00:00+00:00"), entry("D", "2024-03-04T00:00:00+00:00"),
      entry("C", "2024-03-03T00:00:00+00:00"), entry("B", "2024-03-02T00:00:00+00:00"),
      entry("A", "2024-03-01T00:00:00+00:00"),
  };
  struct Case {
    const char* what;
    StemSet stored;
    StemSet starred;
    std::uint32_t retention;
    std::vector<std::size_t> chosen;
  };
  const std::vector<Case> cases = {
      {"nothing stored: the newest `retention`", {}, {}, 2, {0, 1}},
      {"retention above the feed: all", {}, {}, 100, {0, 1, 2, 3, 4}},
      {"retention 0: nothing", {}, {}, 0, {}},
      {"stored ones are never fetched again", {"2024-03-05-e"}, {}, 3, {1, 2}},
      // After pruning kept E and D, the older C, B and A would be pruned again at once.
      {"pruned ones are not fetched again", {"2024-03-05-e", "2024-03-04-d"}, {}, 2, {}},
      // A starred folder is kept and not counted, so it leaves room for one more.
      {"starred ones do not count", {"2024-03-05-e", "2024-03-01-a"}, {"2024-03-01-a"}, 2, {1}},
      // A stored folder newer than the feed's entries takes the room first.
      {"newer stored folders come first", {"undated-z"}, {}, 2, {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_new_entries(feed, c.stored, c.starred, c.retention), c.chosen) << c.what;
  }

  // No link: never stored, and it takes no room. Two entries with one stem: the first only.
  const std::vector<FeedEntry> odd = {entry("Same", std::nullopt),
                                      entry("NoLink", std::nullopt, false),
                                      entry("Same", std::nullopt), entry("Other", std::nullopt)};
  EXPECT_EQ(choose_new_entries(odd, {}, {}, 2), (std::vector<std::size_t>{0, 3}));
}

TEST(SubscribeChoices, EntryCountsAndFeedIds) {
  EXPECT_EQ(subscribe_entry_count(std::nullopt, 25), 10u);
  EXPECT_EQ(subscribe_entry_count(0, 25), 25u);
  EXPECT_EQ(subscribe_entry_count(3, 2), 2u);
  EXPECT_EQ(subscribe_entry_count(3, 7), 3u);
  EXPECT_EQ(subscribe_entry_count(std::nullopt, 0), 0u);

  EXPECT_EQ(subscription_feed_id("Tech News: Daily", "https://a.example/"), "tech-news--daily");
  EXPECT_EQ(subscription_feed_id("Untitled Feed", "https://a.example/"), "untitled-feed");
  // A title that leaves no slug takes the host's, then a fixed name.
  EXPECT_EQ(subscription_feed_id("!!!", "https://www.News.example:8080/rss"), "www-news-example");
  EXPECT_EQ(subscription_feed_id("!!!", "not an address"), "feed");
  // The saved pages' folder is no feed's.
  EXPECT_EQ(subscription_feed_id("Saved", "https://a.example/"), "saved-feed");
}

TEST(SchedulerPause, AtLeastAMinuteAndNeverOverflowing) {
  EXPECT_EQ(scheduler_pause(0, 1min), 1min);
  EXPECT_EQ(scheduler_pause(1, 1min), 1min);
  EXPECT_EQ(scheduler_pause(60, 1min), 60min);
  EXPECT_EQ(scheduler_pause(0, 20ms), 20ms);
  const auto largest = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(scheduler_pause(largest, 1min), std::chrono::minutes(std::int64_t{largest}));
  EXPECT_EQ(scheduler_pause(largest, std::chrono::milliseconds::max()),
            std::chrono::milliseconds::max());
}

TEST(CancellationToken, EndsAWaitAtOnceWhateverItsLength) {
  CancellationToken token;
  EXPECT_FALSE(token.wait_for(5ms));  // runs out
  std::thread canceller([copy = token]() mutable {
    std::this_thread::sleep_for(50ms);
    copy.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  // Years: waited in slices, so no deadline overflows, and the cancellation wakes it.
  EXPECT_TRUE(token.wait_for(std::chrono::milliseconds::max()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  canceller.join();
  EXPECT_TRUE(token.cancelled());
  EXPECT_TRUE(token.wait_for(1h));  // already cancelled: no wait
}

}  // namespace
}  // namespace doroze::feeds
