// How stored entries are told apart and kept, through a real feed manager over a temporary feeds
// folder and the loopback web: entries known by their id (several sharing one link), stores
// written before ids were kept, entries whose page cannot be had (stored from the feed, tried
// again), and a refresh that an unsubscription overtakes (in this process or another one).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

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
using doroze::testing::FixtureReply;
using doroze::testing::FixtureWeb;
using doroze::testing::RecordedFeedEvents;
using doroze::testing::requests_under;

// One item of a hand-written RSS feed.
struct Item {
  std::string title;
  std::string link;
  std::optional<std::string> guid;
  int day = 1;  // of March 2024
  std::string description = {};
};

std::string rss(const std::vector<Item>& items) {
  std::string xml = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Show</title>)"
                    R"(<link>https://news.example/</link>)";
  for (const Item& item : items) {
    xml += fmt::format("<item><title>{}</title><link>{}</link>", item.title, item.link);
    if (item.guid) xml += fmt::format(R"(<guid isPermaLink="false">{}</guid>)", *item.guid);
    if (!item.description.empty()) {
      xml += fmt::format("<description><![CDATA[{}]]></description>", item.description);
    }
    xml += fmt::format("<pubDate>{:02} Mar 2024 10:00:00 GMT</pubDate></item>", item.day);
  }
  return xml + "</channel></rss>";
}

std::vector<std::string> folders(const fs::path& feed) {
  std::vector<std::string> names;
  if (!fs::exists(feed)) return names;
  for (const auto& item : fs::directory_iterator(feed)) {
    if (item.is_directory()) names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

class EntryKeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    doroze::testing::serve_articles(web_, 6);
    manager_ = make_manager();
  }
  std::shared_ptr<FeedManager> make_manager(HttpLimits limits = {}) {
    return feed_manager_new(dir_.path() / "feeds",
                            std::make_unique<HttpClient>(web_.client_options(limits)),
                            events_.sink());
  }
  void serve_feed(const std::vector<Item>& items) {
    web_.serve("/feed.xml", "application/rss+xml", rss(items));
  }
  fs::path feed_dir() const { return manager_->dir() / "show"; }
  std::vector<EntryInfo> entries() {
    auto store = manager_->store().read();
    return feed_entry_rows(*store, "show");
  }
  std::uint32_t list_feeds_unfetched() {
    auto store = manager_->store().read();
    return count_unfetched(*store, "show");
  }

  doroze::testing::TempDir dir_;
  FixtureWeb web_;
  RecordedFeedEvents events_;
  std::shared_ptr<FeedManager> manager_;
  const std::string feed_url_ = "https://news.example/feed.xml";
};

// Episodes of a podcast all link to the show's page; their ids tell them apart. Without ids the
// link still decides. An entry listed twice is one entry; an id the feed gives to entries that
// differ names none of them, and they stay apart.
TEST_F(EntryKeeping, EntriesAreToldByTheirIdElseByTheirLink) {
  const std::string home = "https://news.example/a/1";
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::size_t stored;
  };
  const std::vector<Case> cases = {
      {"ids that differ, one link",
       {{"Episode 3", home, "ep-3", 3},
        {"Episode 2", home, "ep-2", 2},
        {"Episode 1", home, "ep-1", 1}},
       3},
      {"no ids, one link", {{"A", home, {}, 3}, {"B", home, {}, 2}}, 1},
      {"one entry listed twice", {{"A", home, "same", 3}, {"A", home, "same", 3}}, 1},
      {"one id for every episode",
       {{"Episode 3", home, "show", 3},
        {"Episode 2", home, "show", 2},
        {"Episode 1", "https://news.example/a/2", "show", 1},
        {"Episode 1", "https://news.example/a/2", "show", 1}},
       3},
      {"same title and day, ids differ", {{"News", home, "n-2", 2}, {"News", home, "n-1", 2}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto store = manager_->store().write();
      ASSERT_TRUE(remove_feed(*store, "show").ok());
    }
    serve_feed(c.items);
    auto info = subscribe(*manager_, feed_url_, 0);
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->total_count, c.stored);
    EXPECT_EQ(folders(feed_dir()).size(), c.stored);
    // Nothing new at the next refresh: every entry is known.
    auto refreshed = refresh_one(*manager_, "show");
    ASSERT_TRUE(refreshed.ok()) << refreshed.error();
    EXPECT_TRUE(refreshed->empty());
    EXPECT_EQ(folders(feed_dir()).size(), c.stored);
  }
  // The names of one stem stay unique, the later entry taking the suffix.
  EXPECT_EQ(folders(feed_dir()),
            (std::vector<std::string>{"2024-03-02-news-2", "2024-03-02-news"}));
}

// A store written before ids were kept has article folders without entry.json. Its entries are
// not stored again once the feed gives ids; of the podcast collapsed into one folder, the
// episode whose stem names the folder keeps it and the others are stored beside it.
TEST_F(EntryKeeping, AStoreWrittenBeforeIdsIsReadWithoutStoringTwice) {
  serve_feed({{"Entry 2", "https://news.example/a/2", {}, 2},
              {"Entry 1", "https://news.example/a/1", {}, 1}});
  ASSERT_TRUE(subscribe(*manager_, feed_url_, 0).ok());
  // As the earlier version left them: no entry.json.
  for (const std::string& name : folders(feed_dir())) {
    ASSERT_TRUE(fs::remove(feed_dir() / name / std::string(kEntryRecordFile)));
  }
  serve_feed({{"Entry 2", "https://news.example/a/2", "id-2", 2},
              {"Entry 1", "https://news.example/a/1", "id-1", 1}});
  web_.forget_requests();
  auto refreshed = refresh_one(*manager_, "show");
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_TRUE(refreshed->empty());
  EXPECT_EQ(requests_under(web_, "/a/"), 0u);
  EXPECT_EQ(folders(feed_dir()),
            (std::vector<std::string>{"2024-03-02-entry-2", "2024-03-01-entry-1"}));

  // Three episodes linking to one page were kept as one folder (the first the feed lists).
  const std::string home = "https://news.example/a/3";
  {
    auto store = manager_->store().write();
    ASSERT_TRUE(remove_feed(*store, "show").ok());
  }
  serve_feed({{"Ep 3", home, {}, 3}, {"Ep 2", home, {}, 2}, {"Ep 1", home, {}, 1}});
  ASSERT_TRUE(subscribe(*manager_, feed_url_, 0).ok());
  ASSERT_EQ(folders(feed_dir()), std::vector<std::string>{"2024-03-03-ep-3"});
  ASSERT_TRUE(fs::remove(feed_dir() / "2024-03-03-ep-3" / std::string(kEntryRecordFile)));
  serve_feed({{"Ep 3", home, "e3", 3}, {"Ep 2", home, "e2", 2}, {"Ep 1", home, "e1", 1}});
  refreshed = refresh_one(*manager_, "show");
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  std::vector<std::string> ids;
  for (const EntryInfo& row : *refreshed) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"show/2024-03-02-ep-2", "show/2024-03-01-ep-1"}));
  EXPECT_EQ(folders(feed_dir()),
            (std::vector<std::string>{"2024-03-03-ep-3", "2024-03-02-ep-2", "2024-03-01-ep-1"}));
  refreshed = refresh_one(*manager_, "show");
  ASSERT_TRUE(refreshed.ok());
  EXPECT_TRUE(refreshed->empty());
}

// A page that cannot be had leaves no entry out: it is stored from the feed's own text, the
// answers count it, and a later refresh replaces it once the page answers.
TEST_F(EntryKeeping, AnEntryWhosePageFailsIsStoredFromTheFeedAndTriedAgain) {
  HttpLimits limits;
  limits.total_timeout = 1500ms;
  manager_ = make_manager(limits);
  FixtureReply hanging;
  hanging.mode = FixtureReply::Body::Hang;
  web_.serve("/p/403", "text/html", "<h1>Forbidden</h1>", 403);
  web_.serve("/p/500", "text/html", "oops", 500);
  web_.serve("/p/503", "text/html", "busy", 503);
  web_.serve("/p/slow", hanging);
  const std::vector<Item> items = {
      {"Paywalled", "https://news.example/p/403", "g403", 6,
       "<p>The <b>summary</b> the feed carries.</p><img src=\"https://news.example/img/1.jpg\">"},
      {"Broken", "https://news.example/p/500", "g500", 5, "<p>Broken page text.</p>"},
      {"Busy", "https://news.example/p/503", "g503", 4, ""},
      {"Slow", "https://news.example/p/slow", "gslow", 3, "<p>Slow text.</p>"},
      {"Refused", "http://127.0.0.1:9/closed", "gref", 2, "<p>Refused text.</p>"},
      {"Fine", "https://news.example/a/1", "gok", 1, "<p>Fine.</p>"},
  };
  serve_feed(items);
  auto info = subscribe(*manager_, feed_url_, 0);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->total_count, 6u);
  EXPECT_EQ(info->unfetched_count, 5u);

  const std::vector<EntryInfo> rows = entries();
  ASSERT_EQ(rows.size(), 6u);
  for (const EntryInfo& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(row.fetch_error.has_value(), row.title != "Fine");
  }
  EXPECT_NE(rows[0].fetch_error->find("403"), std::string::npos) << *rows[0].fetch_error;
  const auto paywalled = read_regular_file(feed_dir() / "2024-03-06-paywalled" / "article.md");
  ASSERT_TRUE(paywalled.ok());
  EXPECT_NE(paywalled->find("The **summary** the feed carries."), std::string::npos) << *paywalled;
  EXPECT_NE(paywalled->find("source: \"https://news.example/p/403\""), std::string::npos);
  EXPECT_NE(paywalled->find("date: 2024-03-06"), std::string::npos);
  EXPECT_NE(paywalled->find("images/"), std::string::npos) << "its image is stored locally";
  // No text at all: a link to the page stands in.
  const auto busy = read_regular_file(feed_dir() / "2024-03-04-busy" / "article.md");
  ASSERT_TRUE(busy.ok());
  EXPECT_NE(busy->find("(https://news.example/p/503)"), std::string::npos) << *busy;

  // Still failing: nothing replaced, each counted again; nothing is new.
  auto all = refresh_all(*manager_);
  EXPECT_EQ(all.new_entries, 0u);
  EXPECT_EQ(all.unfetched_entries, 5u);
  EXPECT_TRUE(all.errors.empty());

  // The pages answer now: the next refresh replaces the stored text with the article.
  web_.serve("/p/403", "text/html",
             doroze::testing::article_page("Paywalled", "https://news.example/og/1.jpg",
                                           "https://news.example/img/1.jpg"));
  web_.serve("/p/500", "text/html",
             doroze::testing::article_page("Broken", "https://news.example/og/2.jpg",
                                           "https://news.example/img/2.jpg"));
  auto refreshed = refresh_one(*manager_, "show");
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_TRUE(refreshed->empty());
  const auto replaced = read_regular_file(feed_dir() / "2024-03-06-paywalled" / "article.md");
  ASSERT_TRUE(replaced.ok());
  EXPECT_NE(replaced->find("A paragraph long enough"), std::string::npos) << *replaced;
  EXPECT_EQ(replaced->find("the feed carries"), std::string::npos);
  const auto listed = list_feeds_unfetched();
  EXPECT_EQ(listed, 3u);
  EXPECT_EQ(folders(feed_dir()).size(), 6u);
}

// An unsubscription while a refresh waits for a page: by this process's manager, or by another
// process (a second manager over the same folder, with a store of its own in memory). The
// refresh writes nothing after it, answers an error instead of the entries, and no folder of the
// feed is left.
TEST_F(EntryKeeping, AnUnsubscriptionDuringARefreshLeavesNoFolderAndNoAnswer) {
  for (const bool other_process : {false, true}) {
    SCOPED_TRACE(other_process ? "another process" : "this process");
    serve_feed({{"Entry 1", "https://news.example/a/1", "1", 1}});
    ASSERT_TRUE(subscribe(*manager_, feed_url_, 0).ok());
    FixtureReply held;
    held.content_type = "text/html";
    held.body = doroze::testing::article_page("Held", "https://news.example/og/3.jpg",
                                              "https://news.example/img/3.jpg");
    held.delay = 800ms;
    web_.serve("/a/3", held);
    serve_feed({{"Entry 3", "https://news.example/a/3", "3", 3},
                {"Entry 2", "https://news.example/a/2", "2", 2},
                {"Entry 1", "https://news.example/a/1", "1", 1}});
    web_.forget_requests();
    events_.clear();
    std::optional<Result<std::vector<EntryInfo>>> refreshed;
    std::thread refreshing([&] { refreshed = refresh_one(*manager_, "show"); });
    for (int i = 0; i < 2000 && requests_under(web_, "/a/3") == 0; ++i)
      std::this_thread::sleep_for(1ms);
    ASSERT_EQ(requests_under(web_, "/a/3"), 1u);
    // The page is held back while the feed goes.
    if (other_process) {
      FeedStore other = load_feed_store(manager_->dir());
      ASSERT_TRUE(remove_feed(other, "show").ok());
    } else {
      auto store = manager_->store().write();
      ASSERT_TRUE(remove_feed(*store, "show").ok());
    }
    refreshing.join();
    ASSERT_TRUE(refreshed);
    ASSERT_FALSE(refreshed->ok());
    EXPECT_EQ(refreshed->error(), "Feed 'show' was unsubscribed while it was being refreshed");
    EXPECT_FALSE(fs::exists(feed_dir()));
    EXPECT_EQ(requests_under(web_, "/a/2"), 0u) << "nothing more is fetched for a feed that went";
    EXPECT_TRUE(events_.lines().empty());
    EXPECT_FALSE(fs::exists(manager_->dir() / ".feed-show.lock"));
    // This process's memory may still list the feed when another process removed it; a later
    // unsubscription here clears it.
    auto store = manager_->store().write();
    ASSERT_TRUE(remove_feed(*store, "show").ok());
  }
}

// A command on a feed that is not subscribed is an error, also while feeds.json cannot be read.
TEST_F(EntryKeeping, MarkingAnUnknownFeedReadIsAnError) {
  serve_feed({{"Entry 1", "https://news.example/a/1", "1", 1}});
  ASSERT_TRUE(subscribe(*manager_, feed_url_, 0).ok());
  auto store = manager_->store().write();
  auto unknown = mark_all_entries_read(*store, "nothing");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Feed 'nothing' not found");
  EXPECT_TRUE(mark_all_entries_read(*store, "show").ok());

  // A feeds.json that no longer parses: memory's subscriptions stand in for it.
  ASSERT_TRUE(atomic_replace(manager_->dir() / "feeds.json", "{ not json").ok());
  unknown = mark_all_entries_read(*store, "nothing");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Feed 'nothing' not found");
  EXPECT_TRUE(mark_all_entries_read(*store, "show").ok());
  // A store that never loaded a subscription knows none.
  FeedStore empty = load_feed_store(dir_.path() / "empty");
  ASSERT_TRUE(atomic_replace(dir_.path() / "empty" / "feeds.json", "garbage").ok());
  EXPECT_FALSE(mark_all_entries_read(empty, "show").ok());
}

}  // namespace
}  // namespace doroze::feeds
