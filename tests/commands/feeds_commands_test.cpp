// The feed list, state and retention commands through the dispatcher, over a real feeds folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "feeds/fixtures/no_events.hpp"
#include "feeds/manager.hpp"
#include "helpers/command_harness.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

using NoEvents = doroze::testing::NoFeedEvents;

// The fields are filled by position, so reordering FeedSubscription changes what these values
// mean. The 100 is the retention that list_feeds prints.
FeedSubscription subscription(const std::string& id) {
  return {id,           "https://example.org/" + id + ".xml", "Title " + id, "https://example.org/",
          std::nullopt, "2025-01-01T00:00:00+00:00",          std::nullopt,  100,
          true};
}

class FeedCommands : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // Replaces the manager with a new one over the same folder. Calling it again inside a test
  // stands for a restart: what was only in memory is gone.
  void start() {
    harness_.managed().manager = feed_manager_new(feeds(), std::make_unique<const HttpClient>(),
                                                  std::make_unique<NoEvents>());
  }
  fs::path feeds() const { return home_.path() / "feeds"; }
  // Goes straight to the store, not through a command. A failed ASSERT_TRUE returns from this
  // helper only, so the test itself would carry on without the subscription.
  void subscribe(FeedSubscription feed) {
    auto store = harness_.managed().manager->store().write();
    ASSERT_TRUE(add_subscription(*store, std::move(feed)).ok());
  }
  // Writes only to disk and tells the manager nothing. Entries made after subscribing still show
  // up in the counts, so these must come from the folder.
  void entry(const std::string& feed, const std::string& stem) {
    home_.write("feeds/" + feed + "/" + stem + "/article.md", "---\ntitle: x\n---\n");
  }
  testing::Answer call(const std::string& name, Json args = Json::object()) {
    return harness_.call(name, std::move(args));
  }

  // Declared before harness_, so the folder outlives the manager that works in it.
  testing::TempDir home_;
  testing::CommandHarness harness_;
};

TEST_F(FeedCommands, AnEmptyStoreListsNothing) {
  EXPECT_EQ(call("list_feeds").text, "[]");
  EXPECT_EQ(call("get_unread_counts").text, "{}");
  EXPECT_EQ(call("get_feed_defaults").text, R"({"refresh_interval_minutes":60,"retention":100})");
}

TEST_F(FeedCommands, ListsSubscriptionsWithTheirCounts) {
  FeedSubscription with_icon = subscription("tech-news");
  with_icon.favicon_path = "tech-news/favicon.png";
  subscribe(with_icon);
  subscribe(subscription("empty"));
  entry("tech-news", "2024-01-02-b");
  entry("tech-news", "2024-01-01-a");
  const std::string icon = feeds().string() + "/tech-news/favicon.png";
  // The icon's path is stored relative to the feeds folder and listed as a full path. Comparing
  // the whole text also fixes the order of the fields.
  EXPECT_EQ(
      call("list_feeds").text,
      R"([{"id":"tech-news","url":"https://example.org/tech-news.xml","title":"Title tech-news",)"
      R"("site_url":"https://example.org/","favicon_path":")" +
          icon +
          R"(","unread_count":2,"total_count":2,"retention":100,"unfetched_count":0},)"
          R"({"id":"empty","url":"https://example.org/empty.xml","title":"Title empty",)"
          R"("site_url":"https://example.org/","favicon_path":null,"unread_count":0,)"
          R"("total_count":0,"retention":100,"unfetched_count":0}])");
  // Entries without a recorded state count as unread, and a feed with none unread, here empty, is
  // left out of the map.
  EXPECT_EQ(call("get_unread_counts").text, R"({"tech-news":2})");

  // Opening an entry lowers the count; starring twice leaves it unstarred; all read clears it.
  EXPECT_EQ(call("mark_entry_read", {{"entryId", "tech-news/2024-01-02-b"}}).text, "null");
  EXPECT_EQ(call("get_unread_counts").text, R"({"tech-news":1})");
  EXPECT_EQ(call("mark_entry_starred", {{"entryId", "tech-news/2024-01-01-a"}}).text, "null");
  EXPECT_EQ(call("mark_entry_starred", {{"entryId", "tech-news/2024-01-01-a"}}).text, "null");
  // An unknown entry is no error, and its state is recorded all the same, as the check of
  // state.json below shows.
  EXPECT_EQ(call("mark_entry_read", {{"entryId", "no/such-entry"}}).text, "null");
  EXPECT_EQ(call("mark_feed_all_read", {{"feedId", "tech-news"}}).text, "null");
  EXPECT_EQ(call("get_unread_counts").text, "{}");
  const std::string state = testing::read_file(feeds() / "state.json");
  EXPECT_NE(state.find("\"no/such-entry\""), std::string::npos);
  EXPECT_NE(state.find("\"starred\": false"), std::string::npos);
}

TEST_F(FeedCommands, ChangesTheSettingsAndAFeedsRetention) {
  subscribe(subscription("a"));
  // Both ends of the 32-bit unsigned range must be kept as they are: 0 is a value, not a request
  // for the default.
  EXPECT_EQ(
      call("update_feed_defaults", {{"refreshIntervalMinutes", 0}, {"retention", 4294967295u}})
          .text,
      "null");
  EXPECT_EQ(call("get_feed_defaults").text,
            R"({"refresh_interval_minutes":0,"retention":4294967295})");
  EXPECT_EQ(call("update_feed_retention", {{"feedId", "a"}, {"retention", 0}}).text, "null");
  auto missing = call("update_feed_retention", {{"feedId", "zz"}, {"retention", 3}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error(), "Feed 'zz' not found");

  // The files hold every change: a new manager over the same folder sees them.
  start();
  EXPECT_EQ(call("get_feed_defaults").text,
            R"({"refresh_interval_minutes":0,"retention":4294967295})");
  EXPECT_NE(call("list_feeds").text.find(R"("retention":0,"unfetched_count":0})"),
            std::string::npos);
}

TEST_F(FeedCommands, UnsubscribesWithinTheFeedsFolderOnly) {
  subscribe(subscription("a"));
  entry("a", "2024-01-01-x");
  entry("saved/site", "page");
  // Joined to the feeds folder, the empty id and the single dot name the folder itself, the two
  // dot-dot ids lead out of it, and saved holds stored articles. Deleting the folder of such an id
  // would remove something other than one feed.
  for (const char* bad : {"", "..", "../x", "saved", "."}) {
    auto refused = call("unsubscribe_feed", {{"feedId", bad}});
    EXPECT_FALSE(refused.ok) << bad;
    EXPECT_EQ(refused.error(), "Invalid feed id '" + std::string(bad) + "'");
  }
  EXPECT_TRUE(fs::exists(feeds() / "saved/site/page/article.md"));
  EXPECT_EQ(call("unsubscribe_feed", {{"feedId", "a"}}).text, "null");
  EXPECT_FALSE(fs::exists(feeds() / "a"));
  EXPECT_EQ(call("list_feeds").text, "[]");
  // An id without a subscription is no error here, unlike in update_feed_retention.
  EXPECT_EQ(call("unsubscribe_feed", {{"feedId", "never"}}).text, "null");
}

// A failed save is answered as an error and changes nothing in memory.
TEST_F(FeedCommands, AFailedSaveIsAnError) {
  // With a plain file where the folder was, each path below it fails with error 20, so none of
  // these saves can succeed.
  fs::rename(feeds(), home_.path() / "moved");
  home_.write("feeds", "a file");
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"mark_entry_read", {{"entryId", "a/b"}}},
           {"mark_entry_starred", {{"entryId", "a/b"}}},
           {"mark_feed_all_read", {{"feedId", "a"}}},
           {"update_feed_defaults", {{"refreshIntervalMinutes", 1}, {"retention", 1}}}}) {
    auto answer = call(name, args);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.error(), "Not a directory (os error 20)") << name;
  }
  EXPECT_EQ(call("get_feed_defaults").text, R"({"refresh_interval_minutes":60,"retention":100})");
}

TEST_F(FeedCommands, MalformedArgumentsAreRefusedBeforeTheStoreIsTouched) {
  EXPECT_FALSE(call("mark_entry_read").ok);
  EXPECT_FALSE(call("mark_entry_read", {{"entryId", 5}}).ok);
  // Out-of-range numbers must be refused, not wrapped: cut to 32 bits, 4294967296 would turn into
  // 0, which is a valid retention.
  EXPECT_FALSE(call("update_feed_retention", {{"feedId", "a"}, {"retention", -1}}).ok);
  EXPECT_FALSE(call("update_feed_retention", {{"feedId", "a"}, {"retention", 4294967296}}).ok);
  EXPECT_FALSE(fs::exists(feeds() / "state.json"));
  EXPECT_FALSE(fs::exists(feeds() / "feeds.json"));

  // Commands that need the manager can no longer run after this, so the check has to come last.
  harness_.managed().manager.reset();
  auto unmanaged = call("list_feeds");
  EXPECT_FALSE(unmanaged.ok);
  EXPECT_NE(unmanaged.error().find("state not managed for field `manager` on command `list_feeds`"),
            std::string::npos);
}

}  // namespace
}  // namespace doroze
