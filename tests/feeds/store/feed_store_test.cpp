/*
 * Runs the feed store against a real folder on disk: a test loads a FeedStore, changes it through
 * free functions such as set_entry_read or remove_feed, then compares memory with feeds.json,
 * state.json and the entry folders. Marks are keyed by "feed id/folder name", which ties a record
 * in state.json to a folder, though either can exist without the other. A second load() shows what
 * reached the disk, as opposed to what the first store only holds in memory. The last tests cover
 * failed saves and several stores or processes working on the same folder.
 */
#include "feeds/store/feed_store.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

// The initializer is positional and must follow the member order of FeedSubscription: the two
// nullopt values are favicon_path and last_fetched, and the final true is notify.
FeedSubscription subscription(const std::string& id, std::uint32_t retention = 100) {
  return {id,           "https://example.org/" + id, "Title of " + id, "",
          std::nullopt, "2025-01-01T00:00:00+00:00", std::nullopt,     retention,
          true};
}

class FeedStoreTest : public ::testing::Test {
 protected:
  fs::path feeds() const { return home_.path() / "feeds"; }
  FeedStore load() const { return load_feed_store(feeds()); }
  std::string file(std::string_view name) const {
    return testing::read_file(feeds() / std::string(name));
  }
  // Writes straight to disk and makes no record in state.json, so the new entry counts as unread
  // until a mark is set.
  void entry(const std::string& feed, const std::string& stem) const {
    home_.write("feeds/" + feed + "/" + stem + "/article.md", "---\ntitle: x\n---\n");
  }
  // Looks only at the top level of the feeds folder. The iteration order is unspecified, so
  // callers should not rely on the order of the names.
  std::vector<std::string> files_named(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(feeds())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
  }
  testing::TempDir home_;
};

TEST_F(FeedStoreTest, LoadingCreatesTheFolderAndWritesNothing) {
  FeedStore store = load();
  EXPECT_TRUE(fs::is_directory(feeds()));
  EXPECT_TRUE(store.config.feeds.empty());
  EXPECT_EQ(store.config.defaults, (FeedDefaults{60, 100}));
  EXPECT_TRUE(store.state.entries.empty());
  EXPECT_FALSE(fs::exists(feeds() / "feeds.json"));
  EXPECT_FALSE(fs::exists(feeds() / "state.json"));
}

// One unusable file does not cost the other; the unusable one is kept aside at the first save,
// and the save writes what memory holds in its place.
TEST_F(FeedStoreTest, AnUnusableFileIsKeptAsideAndTheOtherStillLoads) {
  // Valid JSON, but the subscription lacks required members such as retention, so the whole file
  // is refused. The record in state.json may omit members, so that file loads.
  home_.write("feeds/feeds.json", R"({"feeds":[{"id":"a"}]})");
  home_.write("feeds/state.json", R"({"entries":{"a/x":{"read":true}}})");
  FeedStore store = load();
  EXPECT_TRUE(store.config.feeds.empty());
  EXPECT_TRUE(store.state.entries.at("a/x").read);
  ASSERT_TRUE(set_feed_defaults(store, {5, 6}).ok());
  const auto aside = files_named("feeds.json.invalid-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(testing::read_file(feeds() / aside[0]), R"({"feeds":[{"id":"a"}]})");
  EXPECT_EQ(load().config.defaults, (FeedDefaults{5, 6}));
  EXPECT_TRUE(load().state.entries.at("a/x").read);
}

TEST_F(FeedStoreTest, AddingATakenIdFailsAndWritesNothing) {
  FeedStore store = load();
  ASSERT_TRUE(add_subscription(store, subscription("a")).ok());
  // The size check below covers memory; comparing the text with this copy covers the disk.
  const std::string before = file("feeds.json");
  auto again = add_subscription(store, subscription("a"));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "Feed 'a' already exists");
  EXPECT_EQ(store.config.feeds.size(), 1u);
  EXPECT_EQ(file("feeds.json"), before);
}

TEST_F(FeedStoreTest, ReadAndStarredMarks) {
  FeedStore store = load();
  ASSERT_TRUE(set_entry_read(store, "f/a").ok());
  // Copied into a string because the next call replaces the time inside the record.
  const std::string first = *store.state.entries.at("f/a").read_at;
  ASSERT_TRUE(set_entry_read(store, "f/a").ok());
  const std::string second = *store.state.entries.at("f/a").read_at;
  // Text order equals time order here because both times share one layout and offset. Equality is
  // allowed, since two quick calls can get the same clock reading.
  EXPECT_GE(second, first);
  EXPECT_TRUE(second.ends_with("+00:00"));

  // At this point "f/a" has a record but no folder, and this entry has a folder but no record.
  // Marking the whole feed must keep the first and create the second.
  entry("f", "2024-01-02-new");
  {
    auto added = add_subscription(store, subscription("f"));
    ASSERT_TRUE(added.ok()) << added.error();
  }
  ASSERT_TRUE(mark_all_entries_read(store, "f").ok());
  EXPECT_EQ(*store.state.entries.at("f/a").read_at, second);  // an earlier time is kept
  EXPECT_TRUE(store.state.entries.at("f/2024-01-02-new").read);
  EXPECT_FALSE(store.state.entries.at("f/2024-01-02-new").starred);

  // "f/b" has neither folder nor record, so the first toggle creates the record and the second
  // only clears its flag.
  ASSERT_TRUE(toggle_entry_starred(store, "f/b").ok());
  EXPECT_TRUE(entry_flags(store, "f/b").starred);
  ASSERT_TRUE(toggle_entry_starred(store, "f/b").ok());
  EXPECT_FALSE(entry_flags(store, "f/b").starred);
  EXPECT_NE(file("state.json").find("\"f/b\""), std::string::npos);  // the record stays
  EXPECT_EQ(entry_flags(store, "no/such"), EntryState{});
  EXPECT_EQ(load().state.entries, store.state.entries);
}

TEST_F(FeedStoreTest, CountsUnreadEntryFolders) {
  FeedStore store = load();
  ASSERT_TRUE(add_subscription(store, subscription("f")).ok());
  ASSERT_TRUE(add_subscription(store, subscription("all-read")).ok());
  ASSERT_TRUE(add_subscription(store, subscription("no-folder")).ok());
  // Of these three folders only the first gets read, and a star does not count as reading, so the
  // result is 2. Feeds with nothing unread are left out of the map instead of appearing with 0.
  for (const char* stem : {"2024-01-01-read", "2024-01-02-starred", "2024-01-03-plain"}) {
    entry("f", stem);
  }
  entry("all-read", "2024-01-01-x");
  ASSERT_TRUE(set_entry_read(store, "f/2024-01-01-read").ok());
  ASSERT_TRUE(toggle_entry_starred(store, "f/2024-01-02-starred").ok());
  ASSERT_TRUE(mark_all_entries_read(store, "all-read").ok());
  EXPECT_EQ(count_unread(store), (std::map<std::string, std::uint32_t>{{"f", 2}}));
}

TEST_F(FeedStoreTest, ListsOnlyRealFoldersNewestFirst) {
  FeedStore store = load();
  // The order is by folder name, descending, not by a parsed date: "undated-d" comes first because
  // 'u' sorts after '2'.
  for (const char* stem : {"2024-03-05-b", "2024-03-05-a", "2024-03-06-c", "undated-d"}) {
    entry("f", stem);
  }
  home_.write("feeds/f/favicon.png", "png");
  // A write in progress: its staging folder is no entry.
  entry("f", ".2099-01-01-new.partial-1-abc");
  // The link points at a real entry and its name would sort ahead of the dated folders, so
  // following it would show up in the list.
  fs::create_directory_symlink(feeds() / "f/2024-03-05-a", feeds() / "f/2099-01-01-link");
  EXPECT_EQ(
      list_entry_dirs(store, "f"),
      (std::vector<std::string>{"undated-d", "2024-03-06-c", "2024-03-05-b", "2024-03-05-a"}));
  EXPECT_TRUE(list_entry_dirs(store, "missing").empty());
  EXPECT_TRUE(list_entry_dirs(store, "f/favicon.png").empty());
  // "saved" alone is refused because it is the parent of the saved sites; the two-part id
  // "saved/example-org" is accepted further down.
  for (const char* bad : {"", ".", "..", "../f", "f/..", "saved", "a\\b"}) {
    EXPECT_TRUE(list_entry_dirs(store, bad).empty()) << bad;
  }
  // A feed folder that is a link lists nothing, wherever it points.
  fs::create_directory_symlink(feeds() / "f", feeds() / "alias");
  EXPECT_TRUE(list_entry_dirs(store, "alias").empty());
  entry("saved/example-org", "page");
  EXPECT_EQ(list_entry_dirs(store, "saved/example-org"), std::vector<std::string>{"page"});
}

TEST_F(FeedStoreTest, PrunesToTheRetentionKeepingStarredEntries) {
  FeedStore store = load();
  ASSERT_TRUE(add_subscription(store, subscription("f")).ok());
  // Newest first: A (starred), B, C, D.
  for (const char* stem : {"2024-01-04-a", "2024-01-03-b", "2024-01-02-c", "2024-01-01-d"}) {
    entry("f", stem);
  }
  ASSERT_TRUE(toggle_entry_starred(store, "f/2024-01-04-a").ok());
  // Gives D a record, so that the checks below can see the record go together with its folder.
  ASSERT_TRUE(set_entry_read(store, "f/2024-01-01-d").ok());
  // The limit counts unstarred entries only: A is exempt, B and C fill the 2 places, and D is
  // deleted. If A took a place, C would go too.
  ASSERT_TRUE(prune_entries(store, "f", 2).ok());
  EXPECT_EQ(list_entry_dirs(store, "f"),
            (std::vector<std::string>{"2024-01-04-a", "2024-01-03-b", "2024-01-02-c"}));
  EXPECT_FALSE(store.state.entries.contains("f/2024-01-01-d"));
  EXPECT_FALSE(load().state.entries.contains("f/2024-01-01-d"));

  // Nothing to delete: no file is written.
  fs::remove(feeds() / "state.json");
  ASSERT_TRUE(prune_entries(store, "f", 5).ok());
  EXPECT_FALSE(fs::exists(feeds() / "state.json"));

  // state.json is still absent, so A survives on the star held in memory. A limit of 0 removes all
  // unstarred entries.
  ASSERT_TRUE(prune_entries(store, "f", 0).ok());
  EXPECT_EQ(list_entry_dirs(store, "f"), std::vector<std::string>{"2024-01-04-a"});
}

// Unsubscribing deletes the feed's own folder and nothing else, whatever the id says.
TEST_F(FeedStoreTest, RemovingAFeedDeletesNothingOutsideItsFolder) {
  // A sibling of the feeds folder, which makes "../outside" below a path that really exists.
  const fs::path outside = home_.write("outside/precious.txt", "keep").parent_path();
  entry("saved/example-org", "page");
  FeedStore store = load();
  ASSERT_TRUE(add_subscription(store, subscription("f")).ok());
  for (const char* bad : {"", ".", "..", "../outside", "saved", "f/..", "a/b", "a\\b"}) {
    auto removed = remove_feed(store, bad);
    ASSERT_FALSE(removed.ok()) << bad;
    EXPECT_EQ(removed.error(), "Invalid feed id '" + std::string(bad) + "'");
    EXPECT_FALSE(prune_entries(store, bad, 0).ok()) << bad;
  }
  // The explicit length keeps the NUL byte inside the string. Without it the id would end at "f",
  // which is a subscribed feed, and the removal would succeed.
  const std::string with_nul("f\0x", 3);
  EXPECT_FALSE(remove_feed(store, with_nul).ok());

  // A feed folder that is a link to a folder outside: the link goes, its target stays.
  ASSERT_TRUE(add_subscription(store, subscription("linked")).ok());
  fs::create_directory_symlink(outside, feeds() / "linked");
  ASSERT_TRUE(remove_feed(store, "linked").ok());
  // symlink_status examines the link itself. A plain exists() follows it and would also answer
  // false for a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(feeds() / "linked")));
  EXPECT_EQ(testing::read_file(outside / "precious.txt"), "keep");

  // A link inside the feed's folder is removed, not followed.
  entry("f", "2024-01-01-a");
  fs::create_directory_symlink(outside, feeds() / "f/2024-01-01-a/images");
  ASSERT_TRUE(set_entry_read(store, "f/2024-01-01-a").ok());
  // Shares the leading "f" but not "f/", so it shows that records are matched up to the slash and
  // not by bare prefix.
  ASSERT_TRUE(set_entry_read(store, "fx/other").ok());
  ASSERT_TRUE(remove_feed(store, "f").ok());
  EXPECT_FALSE(fs::exists(feeds() / "f"));
  EXPECT_EQ(testing::read_file(outside / "precious.txt"), "keep");
  EXPECT_TRUE(fs::exists(feeds() / "saved/example-org/page/article.md"));
  EXPECT_TRUE(store.config.feeds.empty());
  EXPECT_EQ(store.state.entries.size(), 1u);  // "fx/other" is not the feed's
  EXPECT_TRUE(remove_feed(store, "never-subscribed").ok());

  // Ids that name the store's own files remove no file.
  for (const char* own : {".feeds.lock", "feeds.json", "state.json"}) {
    EXPECT_TRUE(remove_feed(store, own).ok()) << own;
    EXPECT_TRUE(fs::is_regular_file(feeds() / own)) << own;
  }
}

TEST_F(FeedStoreTest, AFailedSaveAnswersTheErrorAndLeavesMemoryAsItWas) {
  FeedStore store = load();
  ASSERT_TRUE(set_feed_defaults(store, {1, 2}).ok());
  // The feeds folder is gone and a file stands in its place: nothing can be written there.
  fs::rename(feeds(), home_.path() / "moved");
  home_.write("feeds", "a file");
  auto read = set_entry_read(store, "f/a");
  auto defaults = set_feed_defaults(store, {3, 4});
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Not a directory (os error 20)");
  ASSERT_FALSE(defaults.ok());
  // Neither the mark nor the defaults {3, 4} may remain in memory, or the store would claim
  // something the disk does not have.
  EXPECT_TRUE(store.state.entries.empty());
  EXPECT_EQ(store.config.defaults, (FeedDefaults{1, 2}));
  // The file has to go first, because a directory cannot be renamed over a regular file.
  fs::remove(feeds());
  fs::rename(home_.path() / "moved", feeds());
  EXPECT_EQ(load().config.defaults, (FeedDefaults{1, 2}));
}

// Another process's change is applied to, not overwritten by, this process's next change.
TEST_F(FeedStoreTest, AChangeBuildsOnWhatAnotherProcessWrote) {
  FeedStore mine = load();
  // Both stores are loaded before either writes, so "mine" is out of date when it adds its feed.
  // It ends with 2 feeds because the change is applied on top of the current file.
  FeedStore theirs = load();
  ASSERT_TRUE(add_subscription(theirs, subscription("theirs")).ok());
  ASSERT_TRUE(add_subscription(mine, subscription("mine")).ok());
  EXPECT_EQ(mine.config.feeds.size(), 2u);
  auto taken = add_subscription(mine, subscription("theirs"));
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "Feed 'theirs' already exists");
}

// Two processes marking entries at full speed: every mark of both reaches the files.
TEST_F(FeedStoreTest, TwoProcessesChangingTheStoreAtOnceLoseNothing) {
  constexpr int kMarks = 60;
  // Runs in the child, which loads its own store. Keys such as "one/0" and "two/0" never collide,
  // so a missing record can only be a lost write.
  const auto work = [this](const std::string& who) {
    FeedStore store = load();
    for (int i = 0; i < kMarks; ++i) {
      if (!set_entry_read(store, who + "/" + std::to_string(i)).ok()) return 1;
    }
    return 0;
  };
  std::vector<pid_t> children;
  for (const char* who : {"one", "two"}) {
    const pid_t child = ::fork();
    // _exit ends the child without running destructors or exit handlers, so it does not touch the
    // parent's temporary folder or go on with the test run.
    if (child == 0) ::_exit(work(who));
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED is tested first because the exit status means something only when the child was
    // not ended by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const FeedStore merged = load();
  // 2 * 60 = 120 records; if one process had overwritten the other's file from a stale copy, there
  // would be fewer.
  EXPECT_EQ(merged.state.entries.size(), 2u * kMarks);
}

}  // namespace
}  // namespace doroze
