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

std::string text_lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An entry linked to "https://x.example/<link>" (the title lower-cased when no link is given).
FeedEntry entry(std::string title, std::optional<std::string> date, bool linked = true,
                std::string link = {}) {
  if (link.empty()) link = text_lower(title);
  return FeedEntry{std::move(title),
                   linked ? std::optional<std::string>("https://x.example/" + link) : std::nullopt,
                   std::nullopt, std::move(date)};
}

std::vector<std::size_t> positions(const std::vector<PlannedEntry>& planned) {
  std::vector<std::size_t> out;
  for (const PlannedEntry& p : planned) out.push_back(p.index);
  return out;
}

TEST(ChooseNewEntries, StoresOnlyWhatPruningWouldKeep) {
  const std::vector<FeedEntry> feed = {
      entry("E", "2024-03-05T00:00:00+00:00"), entry("D", "2024-03-04T00:00:00+00:00"),
      entry("C", "2024-03-03T00:00:00+00:00"), entry("B", "2024-03-02T00:00:00+00:00"),
      entry("A", "2024-03-01T00:00:00+00:00"),
  };
  const auto at = [](std::string folder, std::string link) {
    return std::pair{std::move(folder), std::optional<std::string>("https://x.example/" + link)};
  };
  struct Case {
    const char* what;
    ArticleFolders::Sources stored;
    StemSet starred;
    std::uint32_t retention;
    std::vector<std::size_t> chosen;
  };
  const std::vector<Case> cases = {
      {"nothing stored: the newest `retention`", {}, {}, 2, {0, 1}},
      {"retention above the feed: all", {}, {}, 100, {0, 1, 2, 3, 4}},
      {"retention 0: nothing", {}, {}, 0, {}},
      {"stored ones are never fetched again", {at("2024-03-05-e", "e")}, {}, 3, {1, 2}},
      // After pruning kept E and D, the older C, B and A would be pruned again at once.
      {"pruned ones are not fetched again",
       {at("2024-03-05-e", "e"), at("2024-03-04-d", "d")},
       {},
       2,
       {}},
      // A starred folder is kept and not counted, so it leaves room for one more.
      {"starred ones do not count",
       {at("2024-03-05-e", "e"), at("2024-03-01-a", "a")},
       {"2024-03-01-a"},
       2,
       {1}},
      // A stored folder newer than the feed's entries takes the room first.
      {"newer stored folders come first", {at("undated-z", "z")}, {}, 2, {0}},
      // Stored under another name (a title changed since): still stored.
      {"known by its link", {at("2024-03-05-old-title", "e")}, {}, 2, {1}},
      // Its folder taken by another article: stored beside it.
      {"a name taken by another link", {at("2024-03-05-e", "other")}, {}, 3, {0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(positions(choose_new_entries(feed, ArticleFolders(c.stored), c.starred, c.retention)),
              c.chosen)
        << c.what;
  }
  EXPECT_EQ(choose_new_entries(feed, ArticleFolders({at("2024-03-05-e", "other")}), {}, 1),
            (std::vector<PlannedEntry>{{0, "2024-03-05-e-2"}}));

  // No link: never stored, and it takes no room. One link listed twice: stored once. Different
  // links of one stem: each in its own folder, the oldest (listed last) keeping the plain name.
  const std::vector<FeedEntry> odd = {
      entry("Same", std::nullopt, true, "1"), entry("NoLink", std::nullopt, false),
      entry("Same", std::nullopt, true, "1"), entry("Same", std::nullopt, true, "2"),
      entry("Same", std::nullopt, true, "3")};
  EXPECT_EQ(choose_new_entries(odd, ArticleFolders(), {}, 3),
            (std::vector<PlannedEntry>{
                {0, "undated-same-3"}, {3, "undated-same-2"}, {4, "undated-same"}}));
  // Dated ones go by their time, whatever the feed's order.
  const std::vector<FeedEntry> day = {entry("Untitled", "2024-03-05T08:00:00+00:00", true, "8"),
                                      entry("Untitled", "2024-03-05T10:00:00+00:00", true, "10"),
                                      entry("Untitled", "2024-03-05T09:00:00+00:00", true, "9")};
  EXPECT_EQ(
      choose_new_entries(day, ArticleFolders(), {}, 10),
      (std::vector<PlannedEntry>{
          {0, "2024-03-05-untitled"}, {1, "2024-03-05-untitled-3"}, {2, "2024-03-05-untitled-2"}}));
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
