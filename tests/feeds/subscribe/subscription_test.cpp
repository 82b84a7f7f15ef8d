// Subscribing, refreshing and the scheduler against the loopback web, through a real feed manager
// over a temporary feeds folder: what is stored, what is fetched (counted at the server), the
// events, and that the store lock is free while a request is on its way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "feeds/articles/listing.hpp"
#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/manager.hpp"
#include "feeds/subscribe/refresh.hpp"
#include "feeds/subscribe/scheduler.hpp"
#include "feeds/subscribe/subscribe.hpp"
#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using doroze::testing::FixtureWeb;
using doroze::testing::RecordedFeedEvents;
using doroze::testing::requests_under;
using doroze::testing::rss_feed;
using doroze::testing::TestEntry;

std::string link(int n) { return "https://news.example/a/" + std::to_string(n); }

// Entries n, n-1, ... 1 (newest first), entry k dated March k and linked to /a/k.
std::vector<TestEntry> entries_down_from(int n) {
  std::vector<TestEntry> entries;
  for (int k = n; k >= 1; --k) entries.push_back({"Entry " + std::to_string(k), link(k), k});
  return entries;
}

std::vector<std::string> folders(const FeedManager& manager, const std::string& feed) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(manager.dir() / feed)) {
    if (item.is_directory()) names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

// The scheduler on a thread of its own, stopped (at the latest) when the object goes.
class RunningScheduler {
 public:
  RunningScheduler(std::shared_ptr<FeedManager> manager, std::chrono::milliseconds minute)
      : thread_([this, manager, minute] { run_feed_scheduler(manager, token_, minute); }) {}
  ~RunningScheduler() { stop(); }
  // How long the scheduler took to end after the cancellation.
  std::chrono::steady_clock::duration stop() {
    const auto cancelled_at = std::chrono::steady_clock::now();
    token_.cancel();
    if (thread_.joinable()) thread_.join();
    return std::chrono::steady_clock::now() - cancelled_at;
  }

 private:
  CancellationToken token_;
  std::thread thread_;
};

class Subscriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    doroze::testing::serve_articles(web_, 12);
    web_.serve("/favicon.ico", "image/png", doroze::testing::make_picture(32, 32, 4, ".png"));
    manager_ = feed_manager_new(
        dir_.path() / "feeds", std::make_unique<HttpClient>(web_.client_options()), events_.sink());
  }
  void serve_feed(const std::vector<TestEntry>& entries, std::string title = "Tech News") {
    web_.serve("/feed.xml", "application/rss+xml", rss_feed(title, entries));
  }
  FeedSubscription subscription(const std::string& id) {
    auto store = manager_->store().read();
    for (const FeedSubscription& feed : store->config.feeds) {
      if (feed.id == id) return feed;
    }
    ADD_FAILURE() << "no subscription " << id;
    return {};
  }

  doroze::testing::TempDir dir_;
  FixtureWeb web_;
  RecordedFeedEvents events_;
  std::shared_ptr<FeedManager> manager_;
  const std::string feed_url_ = "https://news.example/feed.xml";
};

TEST_F(Subscriptions, SubscribingStoresTheChosenEntriesWithAProgressEventEach) {
  // The second entry has no link: it is never stored, yet it has its progress event.
  serve_feed({{"Entry 3", link(3), 3}, {"No link", std::nullopt, 2}, {"Entry 1", link(1), 1}});
  auto info = subscribe(*manager_, feed_url_, std::nullopt);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(*info, (FeedInfo{"tech-news", feed_url_, "Tech News", "https://news.example/",
                             "tech-news/favicon.png", 2, 2, 100}));
  EXPECT_EQ(events_.lines(), (std::vector<std::string>{"progress tech-news|Tech News|1/3",
                                                       "progress tech-news|Tech News|2/3",
                                                       "progress tech-news|Tech News|3/3"}));
  EXPECT_EQ(folders(*manager_, "tech-news"),
            (std::vector<std::string>{"2024-03-03-entry-3", "2024-03-01-entry-1"}));
  EXPECT_TRUE(fs::is_regular_file(manager_->dir() / "tech-news/favicon.png"));

  const FeedSubscription stored = subscription("tech-news");
  EXPECT_EQ(stored.url, feed_url_);
  EXPECT_EQ(stored.favicon_path, "tech-news/favicon.png");
  EXPECT_EQ(stored.retention, 100u);
  EXPECT_TRUE(stored.notify);
  EXPECT_TRUE(stored.added_at.ends_with("+00:00"));
  ASSERT_TRUE(stored.last_fetched);
  // Saved at once: a fresh load sees the subscription.
  EXPECT_EQ(load_feed_store(manager_->dir()).config.feeds.size(), 1u);
}

TEST_F(Subscriptions, ATakenIdIsRefusedBeforeAnythingIsDownloadedOrWritten) {
  serve_feed(entries_down_from(2));
  ASSERT_TRUE(subscribe(*manager_, feed_url_, std::nullopt).ok());
  const fs::path icon = manager_->dir() / "tech-news/favicon.png";
  const auto icon_bytes = read_regular_file(icon);
  ASSERT_TRUE(icon_bytes.ok());

  // Another address whose feed has the same title, and a different icon it would fetch.
  web_.serve("/other.xml", "application/rss+xml", rss_feed("Tech News!", entries_down_from(3)));
  web_.serve("/favicon.ico", "image/png", doroze::testing::make_picture(16, 16, 3, ".png"));
  web_.forget_requests();
  events_.clear();
  auto again = subscribe(*manager_, "https://news.example/other.xml", 0);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Feed 'tech-news' already exists");
  EXPECT_EQ(web_.paths(), std::vector<std::string>{"/other.xml"});
  EXPECT_EQ(read_regular_file(icon).value(), icon_bytes.value());
  EXPECT_EQ(folders(*manager_, "tech-news").size(), 2u);
  EXPECT_TRUE(events_.lines().empty());
  EXPECT_EQ(subscription("tech-news").url, feed_url_);
}

// An unsubscription while the subscription is still storing its first entries wins: the
// subscription answers that it was overtaken, and neither the feed's folder nor its record
// stays behind.
TEST_F(Subscriptions, AnUnsubscriptionDuringTheSubscriptionLeavesNothingBehind) {
  serve_feed(entries_down_from(3));
  doroze::testing::FixtureReply slow;
  slow.content_type = "text/html";
  slow.body = doroze::testing::article_page("Article 2", "https://news.example/og/2.jpg",
                                            "https://news.example/img/2.jpg");
  slow.delay = 600ms;
  web_.serve("/a/2", slow);
  std::optional<Result<FeedInfo>> subscribed;
  std::thread subscribing([&] { subscribed = subscribe(*manager_, feed_url_, std::nullopt); });
  for (int i = 0; i < 1000 && requests_under(web_, "/a/2") == 0; ++i)
    std::this_thread::sleep_for(2ms);
  ASSERT_EQ(requests_under(web_, "/a/2"), 1u);
  {
    auto store = manager_->store().write();
    ASSERT_TRUE(remove_feed(*store, "tech-news").ok());
  }
  subscribing.join();
  ASSERT_TRUE(subscribed);
  ASSERT_FALSE(subscribed->ok());
  EXPECT_EQ(subscribed->error(), "Feed 'tech-news' was unsubscribed while it was being subscribed");
  EXPECT_FALSE(fs::exists(manager_->dir() / "tech-news"));
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(manager_->dir()))
    left.push_back(item.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".feeds.lock", "feeds.json", "state.json"}));
  EXPECT_TRUE(manager_->store().read()->config.feeds.empty());
}

TEST_F(Subscriptions, AFailedFetchChangesNothing) {
  web_.serve("/feed.xml", "text/html", "<html>not a feed</html>");
  auto info = subscribe(*manager_, feed_url_, std::nullopt);
  ASSERT_FALSE(info.ok());
  EXPECT_TRUE(info.error().starts_with("Failed to parse feed: ")) << info.error();
  EXPECT_TRUE(manager_->store().read()->config.feeds.empty());
  EXPECT_FALSE(fs::exists(manager_->dir() / "feeds.json"));
  auto refreshed = refresh_one(*manager_, "nothing-here");
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), "Feed 'nothing-here' not found");
}

TEST_F(Subscriptions, RetentionKeepsStarredEntriesAndPrunedOnesAreNotFetchedAgain) {
  {
    auto store = manager_->store().write();
    ASSERT_TRUE(set_feed_defaults(*store, {60, 2}).ok());
  }
  serve_feed(entries_down_from(5));
  // Subscribing never prunes: all five stay until the first refresh.
  ASSERT_TRUE(subscribe(*manager_, feed_url_, 0).ok());
  EXPECT_EQ(folders(*manager_, "tech-news").size(), 5u);
  {
    auto store = manager_->store().write();
    ASSERT_TRUE(toggle_entry_starred(*store, "tech-news/2024-03-01-entry-1").ok());
  }
  const std::string before = *subscription("tech-news").last_fetched;
  std::this_thread::sleep_for(2ms);

  events_.clear();
  web_.forget_requests();
  auto first = refresh_one(*manager_, "tech-news");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(first->empty());
  EXPECT_EQ(
      folders(*manager_, "tech-news"),
      (std::vector<std::string>{"2024-03-05-entry-5", "2024-03-04-entry-4", "2024-03-01-entry-1"}));
  EXPECT_NE(*subscription("tech-news").last_fetched, before);  // stamped without new entries

  // The pruned entries 3 and 2 would be pruned again at once: they are not fetched.
  auto second = refresh_one(*manager_, "tech-news");
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second->empty());
  EXPECT_EQ(web_.paths(), (std::vector<std::string>{"/feed.xml", "/feed.xml"}));
  EXPECT_TRUE(events_.lines().empty());

  // A new entry is stored and the oldest unstarred one goes.
  serve_feed(entries_down_from(6));
  auto third = refresh_one(*manager_, "tech-news");
  ASSERT_TRUE(third.ok());
  ASSERT_EQ(third->size(), 1u);
  EXPECT_EQ((*third)[0].id, "tech-news/2024-03-06-entry-6");
  EXPECT_EQ((*third)[0].source_url, link(6));
  EXPECT_EQ(
      folders(*manager_, "tech-news"),
      (std::vector<std::string>{"2024-03-06-entry-6", "2024-03-05-entry-5", "2024-03-01-entry-1"}));
  EXPECT_EQ(requests_under(web_, "/a/"), 1u);
  EXPECT_EQ(events_.lines(), std::vector<std::string>{"new_entries tech-news|Tech News|1"});
}

TEST_F(Subscriptions, ARefreshStoresTheFurtherEntriesAndCountsOnlyWhatItStored) {
  serve_feed(entries_down_from(4));
  ASSERT_TRUE(subscribe(*manager_, feed_url_, 1).ok());
  // Entry 3's page is gone: it is stored from the feed, says so, and its page is tried again
  // next time.
  web_.serve("/a/3", "text/html", "<html>gone</html>", 404);
  events_.clear();
  auto refreshed = refresh_one(*manager_, "tech-news");
  ASSERT_TRUE(refreshed.ok());
  ASSERT_EQ(refreshed->size(), 3u);
  EXPECT_EQ((*refreshed)[0].id, "tech-news/2024-03-03-entry-3");
  EXPECT_EQ((*refreshed)[0].fetch_error, "Failed to fetch article: HTTP status 404");
  EXPECT_EQ((*refreshed)[1].id, "tech-news/2024-03-02-entry-2");
  EXPECT_EQ((*refreshed)[2].id, "tech-news/2024-03-01-entry-1");
  EXPECT_FALSE((*refreshed)[2].fetch_error);
  EXPECT_EQ(events_.lines(), std::vector<std::string>{"new_entries tech-news|Tech News|3"});

  doroze::testing::serve_articles(web_, 4);
  web_.forget_requests();
  auto retried = refresh_one(*manager_, "tech-news");
  ASSERT_TRUE(retried.ok());
  EXPECT_TRUE(retried->empty()) << "an entry stored before is not new";
  EXPECT_EQ(requests_under(web_, "/a/"), 1u);
  EXPECT_EQ(web_.paths().front(), "/feed.xml");
  const auto article =
      read_regular_file(manager_->dir() / "tech-news" / "2024-03-03-entry-3" / "article.md");
  ASSERT_TRUE(article.ok());
  EXPECT_NE(article->find("A paragraph long enough"), std::string::npos);
}

// A folder without its article.md (left by hand or by a write an older version cut short) is
// no stored entry: a refresh fetches the entry again and the folder is whole afterwards.
TEST_F(Subscriptions, AFolderWithoutItsArticleIsFetchedAgain) {
  serve_feed(entries_down_from(2));
  ASSERT_TRUE(subscribe(*manager_, feed_url_, std::nullopt).ok());
  const fs::path torn = manager_->dir() / "tech-news" / "2024-03-02-entry-2";
  ASSERT_TRUE(fs::remove(torn / "article.md"));
  web_.forget_requests();
  auto refreshed = refresh_one(*manager_, "tech-news");
  ASSERT_TRUE(refreshed.ok());
  ASSERT_EQ(refreshed->size(), 1u);
  EXPECT_EQ((*refreshed)[0].id, "tech-news/2024-03-02-entry-2");
  EXPECT_EQ(requests_under(web_, "/a/"), 1u);
  EXPECT_TRUE(fs::is_regular_file(torn / "article.md"));
}

TEST_F(Subscriptions, RefreshingAllReportsEachFailureAndGoesOn) {
  EXPECT_EQ(refresh_all(*manager_), FeedRefreshResult{});
  serve_feed(entries_down_from(1), "First");
  ASSERT_TRUE(subscribe(*manager_, feed_url_, std::nullopt).ok());
  web_.serve("/second.xml", "application/rss+xml", rss_feed("Second", entries_down_from(2)));
  ASSERT_TRUE(subscribe(*manager_, "https://news.example/second.xml", 1).ok());

  web_.serve("/feed.xml", "text/plain", "gone");
  events_.clear();
  const FeedRefreshResult result = refresh_all(*manager_);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_TRUE(result.errors[0].starts_with("first: Failed to parse feed: ")) << result.errors[0];
  EXPECT_EQ(result.feeds_refreshed, 1u);
  EXPECT_EQ(result.new_entries, 1u);
  const auto lines = events_.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "error first|" + result.errors[0].substr(7));
  EXPECT_EQ(lines[1], "new_entries second|Second|1");

  // Stopped before the next subscription once cancelled.
  CancellationToken stop;
  stop.cancel();
  EXPECT_EQ(refresh_all(*manager_, &stop), FeedRefreshResult{});
}

// A refresh that finds nothing new changes only the fetch times: state.json is not written
// again, and a refresh of all subscriptions stamps them all in one save of feeds.json.
TEST_F(Subscriptions, RefreshingWithNothingNewWritesOnlyTheFetchTimes) {
  serve_feed(entries_down_from(2), "First");
  ASSERT_TRUE(subscribe(*manager_, feed_url_, std::nullopt).ok());
  web_.serve("/second.xml", "application/rss+xml", rss_feed("Second", entries_down_from(2)));
  ASSERT_TRUE(subscribe(*manager_, "https://news.example/second.xml", std::nullopt).ok());
  const auto identity = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat((manager_->dir() / name).c_str(), &st), 0);
    return std::pair(st.st_ino, st.st_ctim.tv_sec * 1'000'000'000 + st.st_ctim.tv_nsec);
  };
  const auto state_before = identity("state.json");
  const auto feeds_before = identity("feeds.json");
  const std::string first_stamp = subscription("first").last_fetched.value_or("");
  std::this_thread::sleep_for(5ms);  // a new stamp is a later time

  const FeedRefreshResult result = refresh_all(*manager_);
  EXPECT_EQ(result.feeds_refreshed, 2u);
  EXPECT_EQ(result.new_entries, 0u);
  EXPECT_EQ(identity("state.json"), state_before);
  EXPECT_NE(identity("feeds.json"), feeds_before);
  // Both new stamps are on disk, as a later process reads them.
  const FeedStore stored = load_feed_store(manager_->dir());
  ASSERT_EQ(stored.config.feeds.size(), 2u);
  for (const FeedSubscription& feed : stored.config.feeds) {
    ASSERT_TRUE(feed.last_fetched.has_value()) << feed.id;
    EXPECT_GT(*feed.last_fetched, first_stamp) << feed.id;
    EXPECT_EQ(feed.last_fetched, subscription(feed.id).last_fetched);
  }
  // One subscription's refresh stamps it at once, as well.
  std::this_thread::sleep_for(5ms);
  const std::string before_one = *subscription("second").last_fetched;
  ASSERT_TRUE(refresh_one(*manager_, "second").ok());
  EXPECT_GT(*load_feed_store(manager_->dir()).config.feeds[1].last_fetched, before_one);
  EXPECT_EQ(identity("state.json"), state_before);
}

TEST_F(Subscriptions, TheStoreLockIsFreeWhileARequestIsOnItsWay) {
  doroze::testing::FixtureReply slow;
  slow.body = rss_feed("Slow", entries_down_from(1));
  slow.delay = 1500ms;
  web_.serve("/feed.xml", slow);
  std::atomic<bool> finished{false};
  std::thread subscriber([&] {
    EXPECT_TRUE(subscribe(*manager_, feed_url_, std::nullopt).ok());
    finished = true;
  });
  for (int i = 0; i < 500 && web_.paths().empty(); ++i) std::this_thread::sleep_for(2ms);
  ASSERT_FALSE(web_.paths().empty());
  {
    auto store = manager_->store().write();  // would wait for the whole fetch if it were held
    EXPECT_TRUE(set_feed_defaults(*store, {30, 50}).ok());
  }
  EXPECT_FALSE(finished.load());
  subscriber.join();
  EXPECT_EQ(subscription("slow").retention, 50u);
}

TEST_F(Subscriptions, TheSchedulerRefreshesTheDueAtStartThenAllAfterEachInterval) {
  serve_feed(entries_down_from(1), "Fresh");
  ASSERT_TRUE(subscribe(*manager_, feed_url_, std::nullopt).ok());  // fetched just now
  web_.serve("/stale.xml", "application/rss+xml", rss_feed("Stale", entries_down_from(2)));
  ASSERT_TRUE(subscribe(*manager_, "https://news.example/stale.xml", 1).ok());
  {
    // An interval of 0 (so a pause of one minute) and a stale subscription.
    auto store = manager_->store().write();
    ASSERT_TRUE(change_feed_store(*store, [](FeedStore& draft) -> Result<bool> {
                  draft.config.defaults.refresh_interval_minutes = 0;
                  draft.config.feeds[1].last_fetched.reset();
                  return true;
                }).ok());
  }
  web_.serve("/feed.xml", "text/plain", "broken now");
  web_.forget_requests();
  events_.clear();

  // A minute of 150 ms: the start-up pass, then a refresh of all every 150 ms.
  RunningScheduler scheduler(manager_, 150ms);
  for (int i = 0; i < 500 && events_.lines().empty(); ++i) std::this_thread::sleep_for(5ms);
  // The start-up pass: only the stale subscription.
  EXPECT_EQ(events_.lines(), std::vector<std::string>{"new_entries stale|Stale|1"});
  EXPECT_EQ(web_.paths().front(), "/stale.xml");
  EXPECT_EQ(requests_under(web_, "/feed.xml"), 0u);

  // A cycle: every subscription, the broken one as a "feed:error" event.
  for (int i = 0; i < 500 && events_.lines().size() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_GE(events_.lines().size(), 2u);
  EXPECT_TRUE(events_.lines()[1].starts_with("error fresh|Failed to parse feed: "))
      << events_.lines()[1];

  EXPECT_LT(scheduler.stop(), 5s);
}

TEST_F(Subscriptions, TheSchedulerNeverSpinsAndQuitsDuringAnyWait) {
  serve_feed(entries_down_from(1));
  ASSERT_TRUE(subscribe(*manager_, feed_url_, std::nullopt).ok());
  for (const std::uint32_t interval : {0u, 4294967295u}) {
    {
      auto store = manager_->store().write();
      ASSERT_TRUE(set_feed_defaults(*store, {interval, 100}).ok());
    }
    web_.forget_requests();
    RunningScheduler scheduler(manager_, 1min);
    std::this_thread::sleep_for(300ms);
    // Nothing is due, and even an interval of 0 waits a minute before the next pass.
    EXPECT_TRUE(web_.paths().empty()) << interval;
    EXPECT_LT(scheduler.stop(), 5s) << interval;
  }
}

// Title-less notes of one day and posts of a series make one folder name; each keeps a folder of
// its own, at subscription and at every later refresh, and nothing is fetched twice.
TEST_F(Subscriptions, EntriesOfOneNameEachKeepTheirOwnFolder) {
  const auto feed_of = [](int notes) {
    std::string xml = "<rss><channel><title>Notes</title>";
    for (int n = notes; n >= 1; --n) {
      xml += "<item><link>" + link(n) + "</link><pubDate>Tue, 05 Mar 2024 " +
             std::to_string(8 + n) + ":00:00 GMT</pubDate></item>";
    }
    // The series, and one item listed twice.
    xml += "<item><title>Series</title><link>" + link(10) +
           "</link><pubDate>04 Mar 2024</pubDate>"
           "</item><item><title>Series</title><link>" +
           link(11) +
           "</link>"
           "<pubDate>04 Mar 2024</pubDate></item><item><title>Series</title><link>" +
           link(10) + "</link><pubDate>04 Mar 2024</pubDate></item>";
    return xml + "</channel></rss>";
  };
  web_.serve("/feed.xml", "application/rss+xml", feed_of(3));
  ASSERT_TRUE(subscribe(*manager_, feed_url_, 0).ok());
  EXPECT_EQ(folders(*manager_, "notes"),
            (std::vector<std::string>{"2024-03-05-untitled-3", "2024-03-05-untitled-2",
                                      "2024-03-05-untitled", "2024-03-04-series-2",
                                      "2024-03-04-series"}));
  // The oldest note keeps the plain name; each folder holds its own entry.
  const auto rows = feed_entry_rows(*manager_->store().read(), "notes");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].source_url, link(3));
  EXPECT_EQ(rows[2].source_url, link(1));
  // Of the series, listed newest first, the one listed last is taken as the older.
  EXPECT_EQ(rows[3].source_url, link(10));
  EXPECT_EQ(rows[4].source_url, link(11));
  EXPECT_EQ(requests_under(web_, "/a/"), 5u);

  // A fourth note: stored beside the others; the stored ones are known by their links.
  web_.serve("/feed.xml", "application/rss+xml", feed_of(4));
  web_.forget_requests();
  auto refreshed = refresh_one(*manager_, "notes");
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  ASSERT_EQ(refreshed->size(), 1u);
  EXPECT_EQ((*refreshed)[0].id, "notes/2024-03-05-untitled-4");
  EXPECT_EQ((*refreshed)[0].source_url, link(4));
  EXPECT_EQ(web_.paths(),
            (std::vector<std::string>{"/feed.xml", "/a/4", "/img/4.jpg", "/og/4.jpg"}));
  EXPECT_EQ(folders(*manager_, "notes").size(), 6u);

  // Nothing new: nothing fetched but the feed.
  web_.forget_requests();
  auto again = refresh_one(*manager_, "notes");
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->empty());
  EXPECT_EQ(web_.paths(), std::vector<std::string>{"/feed.xml"});
}

// Entries are stored by several workers at once: forty entries of one title and day each keep a
// folder of their own holding their own page, and the progress events still come in feed order.
TEST_F(Subscriptions, ManyEntriesOfOneNameStoredAtOnceEachKeepTheirOwnFolder) {
  constexpr int kEntries = 40;
  std::vector<TestEntry> entries;
  std::set<std::string> links;
  for (int n = kEntries; n >= 1; --n) {
    entries.push_back({"Same", "https://news.example/many/" + std::to_string(n), 4});
    links.insert(*entries.back().link);
  }
  doroze::testing::FixtureReply page;
  page.content_type = "text/html";
  page.body = doroze::testing::article_page("Many", "", "");
  web_.serve_default(page);
  serve_feed(entries, "Many");
  auto subscribed = subscribe(*manager_, feed_url_, 0);
  ASSERT_TRUE(subscribed.ok()) << subscribed.error();
  EXPECT_EQ(subscribed->total_count, static_cast<std::uint32_t>(kEntries));
  EXPECT_EQ(folders(*manager_, "many").size(), static_cast<std::size_t>(kEntries));
  std::set<std::string> stored;
  for (const EntryInfo& row : feed_entry_rows(*manager_->store().read(), "many")) {
    EXPECT_FALSE(row.fetch_error) << row.id;
    stored.insert(row.source_url);
  }
  EXPECT_EQ(stored, links);
  EXPECT_EQ(requests_under(web_, "/many/"), static_cast<std::size_t>(kEntries));
  std::vector<std::string> progress;
  for (int n = 1; n <= kEntries; ++n)
    progress.push_back("progress many|Many|" + std::to_string(n) + "/" + std::to_string(kEntries));
  EXPECT_EQ(events_.lines(), progress);
}

// A podcast episode larger than the size cap is stored once, as a link card, and never asked
// for again.
TEST_F(Subscriptions, AnEpisodeIsStoredAsALinkCardOnce) {
  doroze::testing::FixtureReply episode;
  episode.content_type = "audio/mpeg";
  episode.mode = doroze::testing::FixtureReply::Body::Huge;
  episode.declared_length = std::uint64_t{1} << 30;
  web_.serve("/ep/1.mp3", episode);
  serve_feed({{"Episode 1: Tides", "https://news.example/ep/1.mp3", 5}}, "Podcast");
  ASSERT_TRUE(subscribe(*manager_, feed_url_, std::nullopt).ok());
  auto text = read_regular_file(manager_->dir() / "podcast/2024-03-05-episode-1--tides/article.md");
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("# Episode 1: Tides\n\n**[Listen to the audio](https://news.example/ep/"
                       "1.mp3)**\n\n*Audio: audio/mpeg*\n"),
            std::string::npos)
      << *text;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(refresh_one(*manager_, "podcast").ok());
  EXPECT_EQ(requests_under(web_, "/ep/"), 1u);
}

// Feeds in the shapes that every feed reader accepts, though strict XML (or the format's letter)
// refuses them.
TEST_F(Subscriptions, FeedsThatReadersAcceptAreSubscribed) {
  struct Case {
    const char* what;
    std::string content_type;
    std::string body;
    std::string title;
  };
  const std::string item = "<item><title>One</title></item>";
  const std::string atom_entry = "<entry><title>One</title></entry>";
  const Case cases[] = {
      {"blank lines before the declaration", "application/rss+xml",
       "\n\n \t<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss><channel><title>Blank Lines "
       "First</title>" +
           item + "</channel></rss>",
       "Blank Lines First"},
      {"a bare ampersand", "application/rss+xml",
       "<rss><channel><title>Q&A Weekly</title><link>https://qa.example/?a=1&b=2</link>" + item +
           "</channel></rss>",
       "Q&A Weekly"},
      {"Latin-1 named only by the answer", "application/rss+xml; charset=ISO-8859-1",
       "<rss><channel><title>Caf\xE9 Cr\xE8me</title>" + item + "</channel></rss>",
       "Caf\u00e9 Cr\u00e8me"},
      {"dc:title for the channel title", "application/rss+xml",
       "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><channel><dc:title>Dublin Core"
       "</dc:title>" +
           item + "</channel></rss>",
       "Dublin Core"},
      {"Atom 0.3, escaped HTML", "application/atom+xml",
       "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><title mode=\"escaped\" "
       "type=\"text/html\">Escaped &lt;b&gt;Bold&lt;/b&gt;</title>" +
           atom_entry + "</feed>",
       "Escaped Bold"},
      {"Atom 0.3, base64", "application/atom+xml",
       "<feed version=\"0.3\" xmlns=\"http://purl.org/atom/ns#\"><title mode=\"base64\" "
       "type=\"text/plain\">QmFzZSBTaXh0eS1Gb3Vy</title>" +
           atom_entry + "</feed>",
       "Base Sixty-Four"},
      {"an Atom forerunner's namespace", "application/atom+xml",
       "<feed xmlns=\"http://example.com/newformat#\"><title>Newformat</title>" + atom_entry +
           "</feed>",
       "Newformat"},
      {"Atom without a namespace", "text/xml",
       "<feed version=\"0.3\"><title>No Namespace</title>" + atom_entry + "</feed>",
       "No Namespace"},
      {"an HTML title", "application/atom+xml",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"html\">Tom &amp;amp; "
       "Jerry&amp;#039;s &lt;i&gt;Show&lt;/i&gt;</title>" +
           atom_entry + "</feed>",
       "Tom & Jerry's Show"},
      {"an XHTML title", "application/atom+xml",
       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title type=\"xhtml\"><div "
       "xmlns=\"http://www.w3.org/1999/xhtml\">A <b>Bold</b>\n   Move</div></title>" +
           atom_entry + "</feed>",
       "A Bold Move"},
      {"HTML in an RSS title", "application/rss+xml",
       "<rss><channel><title>&lt;em&gt;Big&lt;/em&gt; News</title>" + item + "</channel></rss>",
       "Big News"},
      {"a tag left open", "application/rss+xml",
       "<rss><channel><title>Open Break</title><item><title>T</title><description>a<br>b"
       "</description></item></channel></rss>",
       "Open Break"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    doroze::testing::FixtureReply reply;
    reply.content_type = c.content_type;
    reply.body = c.body;
    const std::string path = "/shape/" + std::to_string(i);
    web_.serve(path, reply);
    auto info = subscribe(*manager_, "https://news.example" + path, std::nullopt);
    ASSERT_TRUE(info.ok()) << c.what << ": " << info.error();
    EXPECT_EQ(info->title, c.title) << c.what;
  }
}

}  // namespace
}  // namespace doroze::feeds
