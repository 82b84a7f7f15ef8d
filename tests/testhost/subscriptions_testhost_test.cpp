// Subscribing and refreshing through the real test host against the loopback fixture web: the
// answer, the progress events on the page's stream and the files on disk; other commands answer
// while a slow subscription waits on the network; a host killed in the middle of refreshing
// leaves every store file loadable; refreshing again downloads nothing it already has.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "feeds/fixtures/feed_fixtures.hpp"
#include "feeds/fixtures/pictures.hpp"
#include "feeds/store/saved_sites.hpp"
#include "feeds/store/store_files.hpp"
#include "helpers/temp_dir.hpp"
#include "support/json.hpp"
#include "testhost/fixture_args.hpp"
#include "testhost/running_host.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::rss_feed;
using testing::TestEntry;

std::string link(int n) { return "https://news.example/a/" + std::to_string(n); }

// Entries last, last-1, ... first (newest first), entry k dated March k and linked to /a/k.
std::vector<TestEntry> entries(int last, int first = 1) {
  std::vector<TestEntry> list;
  for (int k = last; k >= first; --k) list.push_back({"Entry " + std::to_string(k), link(k), k});
  return list;
}

// The host's event stream, read on a thread of its own from construction to `stop()`.
class EventStream {
 public:
  explicit EventStream(const testing::RunningHost& host)
      : host_(host), reader_([this] {
          auto client = host_.client();
          client.Get("/__events", host_.with_token(), [this](const char* data, size_t length) {
            std::lock_guard lock(mutex_);
            received_.append(data, length);
            connected_ = true;
            return !done_.load();
          });
          connected_ = true;
        }) {
    for (int i = 0; i < 400 && !connected_; ++i) std::this_thread::sleep_for(10ms);
  }
  ~EventStream() { stop(); }

  bool connected() const { return connected_; }
  // Waits until `line` has arrived (or a few seconds went by), then stops reading.
  std::string stop_after(std::string_view line) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(mutex_);
        if (received_.find(line) != std::string::npos) break;
      }
      std::this_thread::sleep_for(10ms);
    }
    stop();
    std::lock_guard lock(mutex_);
    return received_;
  }
  void stop() {
    if (!reader_.joinable()) return;
    done_ = true;
    // Wakes the reader so that it can stop.
    host_.client().Post("/__test/emit", host_.with_token(), R"({"event":"x","payload":null})",
                        "application/json");
    reader_.join();
  }

 private:
  const testing::RunningHost& host_;
  std::mutex mutex_;
  std::string received_;
  std::atomic<bool> done_{false};
  std::atomic<bool> connected_{false};
  std::thread reader_;
};

// Each store file reads with its strict reader; feeds.json and state.json are written together
// and must exist, sites.json only once a page was saved.
void expect_store_files_load(const fs::path& feeds) {
  const auto config = parse_feeds_config(testing::read_file(feeds / "feeds.json"));
  EXPECT_TRUE(config.ok()) << config.error();
  const auto state = parse_feed_state(testing::read_file(feeds / "state.json"));
  EXPECT_TRUE(state.ok()) << state.error();
  if (fs::exists(feeds / "saved/sites.json")) {
    const auto sites = parse_saved_sites_config(testing::read_file(feeds / "saved/sites.json"));
    EXPECT_TRUE(sites.ok()) << sites.error();
  }
}

class SubscriptionsThroughTheTestHost : public ::testing::Test {
 protected:
  SubscriptionsThroughTheTestHost() {
    testing::serve_articles(web_, 12);
    web_.serve("/favicon.ico", "image/png", testing::make_picture(32, 32, 4, ".png"));
  }

  Json call(const std::string& name, const Json& args, std::string* kind = nullptr) {
    return call_on(host_, name, args, kind);
  }
  static Json call_on(const testing::RunningHost& host, const std::string& name, const Json& args,
                      std::string* kind = nullptr) {
    auto reply = host.client().Post(("/__ipc/" + name).c_str(), host.with_token(), args.dump(),
                                    "application/json");
    if (!reply) return "(no answer)";
    if (kind != nullptr) *kind = reply->get_header_value("X-Doroze-Reply");
    return Json::parse(reply->body, nullptr, false);
  }

  fs::path feeds() const { return home_.path() / ".config/doroze/feeds"; }

  testing::TempDir home_;
  testing::FixtureWeb web_;
  testing::RunningHost host_{home_.path(), testing::fixture_args(web_, home_)};
  const std::string feed_url_ = "https://news.example/feed.xml";
};

TEST_F(SubscriptionsThroughTheTestHost, SubscribingAnswersReportsProgressAndWritesTheStore) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  web_.serve("/feed.xml", "application/rss+xml", rss_feed("Tech News", entries(3)));
  EventStream events(host_);
  ASSERT_TRUE(events.connected());

  std::string kind;
  const Json info = call("subscribe_feed", {{"url", feed_url_}}, &kind);
  ASSERT_EQ(kind, "ok") << info.dump();
  EXPECT_EQ(info, Json({{"id", "tech-news"},
                        {"url", feed_url_},
                        {"title", "Tech News"},
                        {"site_url", "https://news.example/"},
                        {"favicon_path", "tech-news/favicon.png"},
                        {"unread_count", 3},
                        {"total_count", 3},
                        {"retention", 100},
                        {"unfetched_count", 0}}));

  const auto progress = [](int current) {
    return R"(data: {"event":"feed:subscribe-progress","payload":{"feed_id":"tech-news",)"
           R"("feed_title":"Tech News","current":)" +
           std::to_string(current) + R"(,"total":3}})";
  };
  const std::string received = events.stop_after(progress(3));
  std::size_t at = 0;
  for (int current = 1; current <= 3; ++current) {
    const std::size_t found = received.find(progress(current), at);
    ASSERT_NE(found, std::string::npos) << progress(current) << "\nin\n" << received;
    at = found + progress(current).size();
  }
  EXPECT_EQ(received.find("feed:new-entries"), std::string::npos) << received;

  // feeds.json: strictly readable, written in the store's own form, naming the subscription.
  const std::string feeds_text = testing::read_file(feeds() / "feeds.json");
  const auto config = parse_feeds_config(feeds_text);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(write_feeds_config(*config), feeds_text);
  ASSERT_EQ(config->feeds.size(), 1u);
  const FeedSubscription& stored = config->feeds[0];
  EXPECT_EQ(stored.id, "tech-news");
  EXPECT_EQ(stored.url, feed_url_);
  EXPECT_EQ(stored.title, "Tech News");
  EXPECT_EQ(stored.site_url, "https://news.example/");
  EXPECT_EQ(stored.favicon_path, "tech-news/favicon.png");
  EXPECT_EQ(stored.retention, 100u);
  EXPECT_TRUE(stored.notify);
  EXPECT_TRUE(stored.added_at.ends_with("+00:00")) << stored.added_at;
  ASSERT_TRUE(stored.last_fetched);
  EXPECT_TRUE(stored.last_fetched->ends_with("+00:00")) << *stored.last_fetched;
  const std::string state_text = testing::read_file(feeds() / "state.json");
  const auto state = parse_feed_state(state_text);
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(write_feed_state(*state), state_text);
  EXPECT_TRUE(state->entries.empty());  // nothing read or starred yet

  // Each entry's folder with its article, and the listing that points at them.
  EXPECT_TRUE(fs::is_regular_file(feeds() / "tech-news/favicon.png"));
  for (int k = 1; k <= 3; ++k) {
    const fs::path article = feeds() / "tech-news" /
                             ("2024-03-0" + std::to_string(k) + "-entry-" + std::to_string(k)) /
                             "article.md";
    ASSERT_TRUE(fs::is_regular_file(article)) << article;
    const std::string text = testing::read_file(article);
    EXPECT_TRUE(text.starts_with("---\ntitle: ")) << text;
    EXPECT_NE(text.find(link(k)), std::string::npos) << text;
  }
  const Json listed = call("get_feed_entries", {{"feedId", "tech-news"}});
  ASSERT_EQ(listed.size(), 3u) << listed.dump();
  for (const Json& entry : listed) {
    EXPECT_TRUE(fs::is_regular_file(entry["article_path"].get<std::string>())) << entry.dump();
    EXPECT_EQ(entry["read"], false);
  }
  const Json feeds_listed = call("list_feeds", Json::object());
  ASSERT_EQ(feeds_listed.size(), 1u) << feeds_listed.dump();
  EXPECT_EQ(feeds_listed[0]["unread_count"], 3);
}

TEST_F(SubscriptionsThroughTheTestHost, AQuickCommandAnswersWhileASlowSubscriptionWaits) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  testing::FixtureReply slow;
  slow.body = rss_feed("Slow", entries(1));
  slow.delay = 2000ms;
  web_.serve("/feed.xml", slow);

  std::atomic<bool> subscribed{false};
  std::string kind;
  std::thread subscriber([&] {
    const Json info = call("subscribe_feed", {{"url", feed_url_}}, &kind);
    subscribed = true;
    EXPECT_EQ(info["id"], "slow") << info.dump();
  });
  for (int i = 0; i < 500 && web_.paths().empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(web_.paths(), std::vector<std::string>{"/feed.xml"});

  // The feed's request is on its way: the listing answers at once, before the subscription.
  EXPECT_EQ(call("list_feeds", Json::object()), Json::array());
  EXPECT_EQ(call("get_feed_defaults", Json::object()),
            Json({{"refresh_interval_minutes", 60}, {"retention", 100}}));
  EXPECT_FALSE(subscribed);
  subscriber.join();
  EXPECT_EQ(kind, "ok");
  const Json listed = call("list_feeds", Json::object());
  ASSERT_EQ(listed.size(), 1u) << listed.dump();
  EXPECT_EQ(listed[0]["id"], "slow");
}

TEST_F(SubscriptionsThroughTheTestHost, RefreshingAgainDownloadsNothingItHas) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  web_.serve("/feed.xml", "application/rss+xml", rss_feed("Tech News", entries(3)));
  std::string kind;
  ASSERT_EQ(call("subscribe_feed", {{"url", feed_url_}}, &kind)["id"], "tech-news");
  const std::string article =
      testing::read_file(feeds() / "tech-news/2024-03-03-entry-3/article.md");

  web_.forget_requests();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(call("refresh_feed", {{"feedId", "tech-news"}}, &kind), Json::array()) << round;
    EXPECT_EQ(kind, "ok");
  }
  EXPECT_EQ(web_.paths(), (std::vector<std::string>{"/feed.xml", "/feed.xml"}));
  EXPECT_EQ(testing::read_file(feeds() / "tech-news/2024-03-03-entry-3/article.md"), article);

  // A new entry is the one thing fetched next time.
  web_.serve("/feed.xml", "application/rss+xml", rss_feed("Tech News", entries(4)));
  web_.forget_requests();
  const Json added = call("refresh_feed", {{"feedId", "tech-news"}}, &kind);
  ASSERT_EQ(added.size(), 1u) << added.dump();
  EXPECT_EQ(added[0]["id"], "tech-news/2024-03-04-entry-4");
  EXPECT_EQ(testing::requests_under(web_, "/a/"), 1u);
  EXPECT_EQ(call("refresh_feed", {{"feedId", "nothing"}}, &kind), "Feed 'nothing' not found");
  EXPECT_EQ(kind, "error");
}

TEST_F(SubscriptionsThroughTheTestHost, AHostKilledWhileRefreshingLeavesLoadableStoreFiles) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  // Three feeds of four entries each, subscribed with their newest entry only.
  const std::vector<std::string> names = {"Alpha", "Beta", "Gamma"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int first = 1 + 4 * static_cast<int>(i);
    web_.serve("/" + names[i] + ".xml", "application/rss+xml",
               rss_feed(names[i], entries(first + 3, first)));
    std::string kind;
    const Json info =
        call("subscribe_feed", {{"url", "https://news.example/" + names[i] + ".xml"}, {"count", 1}},
             &kind);
    ASSERT_EQ(kind, "ok") << info.dump();
  }
  // The further articles answer slowly, so the refresh is in the middle of its work when killed.
  for (int n = 1; n <= 12; ++n) {
    testing::FixtureReply slow;
    slow.content_type = "text/html";
    slow.body = testing::article_page("Article " + std::to_string(n),
                                      "https://news.example/og/" + std::to_string(n) + ".jpg",
                                      "https://news.example/img/" + std::to_string(n) + ".jpg");
    slow.delay = 150ms;
    web_.serve("/a/" + std::to_string(n), slow);
  }
  web_.forget_requests();
  std::thread refresher([&] { call("refresh_all_feeds", Json::object()); });
  // Killed once the second feed's articles are being fetched: the first feed's are stored.
  for (int i = 0; i < 1000 && testing::requests_under(web_, "/a/") < 5; ++i) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_GE(testing::requests_under(web_, "/a/"), 5u);
  host_.kill();
  refresher.join();

  expect_store_files_load(feeds());
  // A new host over the same folder lists the three subscriptions and every stored entry opens.
  testing::RunningHost again(home_.path(), testing::fixture_args(web_, home_));
  ASSERT_NE(again.port_, 0) << again.first_line_;
  const Json listed = call_on(again, "list_feeds", Json::object());
  ASSERT_EQ(listed.size(), 3u) << listed.dump();
  for (const Json& feed : listed) {
    const Json rows = call_on(again, "get_feed_entries", {{"feedId", feed["id"]}});
    ASSERT_TRUE(rows.is_array()) << rows.dump();
    EXPECT_GE(rows.size(), 1u) << feed.dump();
    for (const Json& entry : rows) {
      EXPECT_TRUE(fs::is_regular_file(entry["article_path"].get<std::string>())) << entry.dump();
    }
  }
}

}  // namespace
}  // namespace doroze
