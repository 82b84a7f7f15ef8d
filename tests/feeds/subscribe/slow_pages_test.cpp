// Servers that drip their answers one byte at a time, against a real feed manager over a
// temporary feeds folder and the loopback web: an entry whose page drips costs its page budget
// and is stored from the feed's own text, then tried again; a feed whose every page drips costs
// the subscription's (and each refresh's) budget, not a page budget per entry; and a refresh of
// all goes on with the other feeds while one drips. The budgets are made small here, as the
// client's options allow; the client-wide limit is longer than all of them, as it is by default.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>

#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/listing.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using doroze::testing::FixtureWeb;
using doroze::testing::requests_under;
using doroze::testing::rss_feed;
using doroze::testing::TestEntry;

// A page that would take minutes: a byte every 100 ms.
const std::string kDrippingPage = "<html>" + std::string(4096, 'x');

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

std::string link(const std::string& path) { return "https://news.example" + path; }

// When each feed's first "new entries" or "error" event came, from the sink's making.
class TimedEvents {
 public:
  std::unique_ptr<FeedEventSink> sink() { return std::make_unique<Sink>(log_); }
  std::optional<std::chrono::milliseconds> told(const std::string& feed_id) const {
    const std::lock_guard lock(log_->mutex);
    const auto it = log_->first.find(feed_id);
    if (it == log_->first.end()) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(it->second - log_->start);
  }
  void restart() {
    const std::lock_guard lock(log_->mutex);
    log_->first.clear();
    log_->start = Clock::now();
  }

 private:
  struct Log {
    std::mutex mutex;
    Clock::time_point start = Clock::now();
    std::map<std::string, Clock::time_point, std::less<>> first;
  };
  class Sink final : public FeedEventSink {
   public:
    explicit Sink(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    void new_entries(std::string_view feed_id, std::string_view, std::uint32_t) override {
      note(feed_id);
    }
    void error(std::string_view feed_id, std::string_view) override { note(feed_id); }
    void subscribe_progress(std::string_view, std::string_view, std::uint32_t,
                            std::uint32_t) override {}

   private:
    void note(std::string_view feed_id) {
      const std::lock_guard lock(log_->mutex);
      log_->first.try_emplace(std::string(feed_id), Clock::now());
    }
    std::shared_ptr<Log> log_;
  };
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

class SlowPages : public ::testing::Test {
 protected:
  void SetUp() override {
    doroze::testing::serve_articles(web_, 6);
    HttpLimits limits;
    limits.total_timeout = 5s;
    HttpClientOptions options = web_.client_options(limits);
    options.reading.time.feed = 1500ms;
    options.reading.time.page = 1000ms;
    options.reading.time.operation = 2500ms;
    manager_ = feed_manager_new(dir_.path() / "feeds", std::make_unique<HttpClient>(options),
                                events_.sink());
  }
  std::vector<EntryInfo> rows(const std::string& feed_id) {
    auto store = manager_->store().read();
    return feed_entry_rows(*store, feed_id);
  }
  // Subscribes to /feed.xml, which must take at least `at_least` and less than `under`.
  FeedInfo subscribed_within(std::chrono::milliseconds at_least, std::chrono::milliseconds under) {
    const auto start = Clock::now();
    auto info = subscribe(*manager_, link("/feed.xml"), 0);
    const auto took = since(start);
    EXPECT_GE(took, at_least);
    EXPECT_LT(took, under) << "the subscription took more than its budget";
    if (!info) {
      ADD_FAILURE() << info.error();
      return {};
    }
    return *info;
  }
  std::uint32_t unfetched(const std::string& feed_id) {
    auto store = manager_->store().read();
    return count_unfetched(*store, feed_id);
  }

  doroze::testing::TempDir dir_;
  FixtureWeb web_;
  TimedEvents events_;
  std::shared_ptr<FeedManager> manager_;
};

// The dripping page fails at its budget; its entry is kept from the feed, counted, and stored
// from its page once the page answers.
TEST_F(SlowPages, AnEntryWhosePageDripsIsStoredFromTheFeedAtItsBudgetAndTriedAgain) {
  web_.serve_drip("/slow", kDrippingPage, 100ms);
  web_.serve("/feed.xml", "application/rss+xml",
             rss_feed("Show", {{"Slow", link("/slow"), 2}, {"Fine", link("/a/1"), 1}}));

  const FeedInfo info = subscribed_within(950ms, 2500ms);
  EXPECT_EQ(info.total_count, 2u);
  EXPECT_EQ(info.unfetched_count, 1u);
  std::vector<EntryInfo> stored = rows("show");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].title, "Slow");
  ASSERT_TRUE(stored[0].fetch_error.has_value());
  EXPECT_EQ(
      *stored[0].fetch_error,
      "Failed to read article: no complete answer within 1000 ms (https://news.example/slow)");
  const auto kept = read_regular_file(fs::path(stored[0].article_path));
  ASSERT_TRUE(kept.ok());
  EXPECT_NE(kept->find("(https://news.example/slow)"), std::string::npos) << *kept;
  EXPECT_FALSE(stored[1].fetch_error.has_value());

  // Still dripping: a refresh costs the page's budget again and changes nothing.
  const auto start = Clock::now();
  auto refreshed = refresh_one(*manager_, "show");
  const auto took = since(start);
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_TRUE(refreshed->empty());
  EXPECT_LT(took, 2500ms);
  EXPECT_EQ(unfetched("show"), 1u);

  web_.serve("/slow", "text/html",
             doroze::testing::article_page("Slow", link("/og/1.jpg"), link("/img/1.jpg")));
  refreshed = refresh_one(*manager_, "show");
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_EQ(unfetched("show"), 0u);
  const auto replaced = read_regular_file(fs::path(rows("show")[0].article_path));
  ASSERT_TRUE(replaced.ok());
  EXPECT_NE(replaced->find("A paragraph long enough"), std::string::npos) << *replaced;
}

// Four pages that each drip for their whole budget: the subscription ends when its own budget
// does, the page under way then is cut and the last is not asked for; every entry is kept from
// the feed. A refresh is bounded the same way.
TEST_F(SlowPages, AFeedOfDrippingPagesCostsTheSubscriptionsBudget) {
  std::vector<TestEntry> entries;
  for (int n = 4; n >= 1; --n) {
    const std::string path = "/slow/" + std::to_string(n);
    web_.serve_drip(path, kDrippingPage, 100ms);
    entries.push_back({"Slow " + std::to_string(n), link(path), n});
  }
  web_.serve("/feed.xml", "application/rss+xml", rss_feed("Show", entries));

  const FeedInfo info = subscribed_within(2400ms, 3800ms);
  EXPECT_EQ(info.total_count, 4u);
  EXPECT_EQ(info.unfetched_count, 4u);
  EXPECT_EQ(requests_under(web_, "/slow/"), 3u) << "a page asked for past the budget";
  std::vector<std::string> errors;
  for (const EntryInfo& row : rows("show")) errors.push_back(row.fetch_error.value_or("none"));
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Failed to read article: no complete answer within 1000 ms "
                        "(https://news.example/slow/4)",
                        "Failed to read article: no complete answer within 1000 ms "
                        "(https://news.example/slow/3)",
                        "Failed to read article: the time budget of 2500 ms ran out "
                        "(https://news.example/slow/2)",
                        "Failed to fetch article: the time budget of 2500 ms is spent "
                        "(https://news.example/slow/1)",
                    }));

  const auto start = Clock::now();
  const FeedRefreshResult all = refresh_all(*manager_);
  const auto took = since(start);
  EXPECT_LT(took, 3800ms) << "the refresh took more than its budget";
  EXPECT_EQ(all.feeds_refreshed, 1u);
  EXPECT_EQ(all.new_entries, 0u);
  EXPECT_EQ(all.unfetched_entries, 4u);
  EXPECT_TRUE(all.errors.empty());
}

// A feed whose page drips is first in feeds.json, a quick one second: the quick one's entries
// are stored and announced while the first still waits, and a feed whose document itself drips
// fails at its budget without holding up either.
TEST_F(SlowPages, ARefreshOfAllGoesOnWithTheOtherFeedsWhileOneDrips) {
  web_.serve("/slow.xml", "application/rss+xml", rss_feed("Slow", {{"Slow 1", link("/a/1"), 1}}));
  web_.serve("/quick.xml", "application/rss+xml",
             rss_feed("Quick", {{"Quick 2", link("/a/2"), 2}}));
  web_.serve("/dripping.xml", "application/rss+xml", rss_feed("Dripping", {}));
  for (const char* feed : {"/slow.xml", "/dripping.xml", "/quick.xml"}) {
    ASSERT_TRUE(subscribe(*manager_, link(feed), 0).ok()) << feed;
  }
  web_.serve("/slow.xml", "application/rss+xml",
             rss_feed("Slow", {{"Slow 2", link("/slow"), 2}, {"Slow 1", link("/a/1"), 1}}));
  web_.serve_drip("/slow", kDrippingPage, 100ms);
  web_.serve("/quick.xml", "application/rss+xml",
             rss_feed("Quick", {{"Quick 3", link("/a/3"), 3}, {"Quick 2", link("/a/2"), 2}}));
  web_.serve_drip("/dripping.xml", "<rss>" + std::string(4096, ' '), 100ms, "application/rss+xml");

  events_.restart();
  const auto start = Clock::now();
  const FeedRefreshResult all = refresh_all(*manager_);
  const auto took = since(start);
  EXPECT_GE(took, 1450ms);
  EXPECT_LT(took, 2400ms);
  const auto quick = events_.told("quick");
  ASSERT_TRUE(quick.has_value());
  EXPECT_LT(*quick, 900ms) << "the quick feed waited for the slow ones";
  ASSERT_TRUE(events_.told("slow").has_value());
  EXPECT_GE(*events_.told("slow"), 950ms);
  EXPECT_EQ(all.feeds_refreshed, 2u);
  EXPECT_EQ(all.new_entries, 2u);
  EXPECT_EQ(all.unfetched_entries, 1u);
  ASSERT_EQ(all.errors.size(), 1u);
  EXPECT_TRUE(all.errors[0].starts_with(
      "dripping: Failed to read response: no complete answer within 1500 ms"))
      << all.errors[0];
  EXPECT_EQ(rows("quick").size(), 2u);
  EXPECT_EQ(rows("slow").size(), 2u);
}

}  // namespace
}  // namespace doroze::feeds
