/*
 * Runs the file watcher on real temporary folders and checks the events that reach a recording
 * sink. Watched starts a watcher with its own sink and error log; a test then changes files and
 * waits for the events, since these arrive some time after the change. To show that something did
 * not happen, tests wait for a later event or for a period of time before they look. Two tests
 * check the mapping from watch changes to events and their JSON without a watcher, and the last
 * one starts watching through the application's setup hook.
 */
#include "app/watch/file_watcher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "app/startup.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Keeps every emitted event; waits generously so a loaded machine does not fail the test.
class RecordingSink final : public EventSink {
 public:
  // Name and payload are stored under one lock, and waiters are woken after each event so that
  // they test their condition again.
  void emit(std::string_view name, const Json& payload) override {
    std::lock_guard lock(mutex_);
    names_.emplace_back(name);
    events_.push_back(payload);
    changed_.notify_all();
  }

  // Waits until `done(events)` holds; false after the timeout.
  template <class Pred>
  bool wait_until(Pred done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    // The condition runs with the mutex held, so it must not call events() or names(), which lock
    // the same mutex. It is also tested before the first wait, so an event that came earlier is
    // not missed.
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
  }

  bool wait_for(const std::string& kind, const fs::path& path) {
    return wait_until(
        [&](const std::vector<Json>& events) { return index_of(events, kind, path) >= 0; });
  }

  // Returns a copy, so a test can search it while further events are still coming in.
  std::vector<Json> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

  // Gives the position of the first match at or after from, or -1. Comparing two positions tells
  // which event was sent first.
  static long index_of(const std::vector<Json>& events, const std::string& kind,
                       const fs::path& path, long from = 0) {
    for (long i = from; i < static_cast<long>(events.size()); ++i) {
      if (events[i]["kind"] == kind && events[i]["path"] == path.string()) return i;
    }
    return -1;
  }

  static long count_of(const std::vector<Json>& events, const std::string& kind,
                       const fs::path& path) {
    long n = 0;
    // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
    for (const auto& e : events) n += e["kind"] == kind && e["path"] == path.string();
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  std::vector<Json> events_;
};

struct ErrorLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  WatcherErrorLog log() {
    // The returned function keeps a pointer to this object, so the object must stay in place and
    // outlive the watcher that logs through it.
    return [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The order of the members matters: they are destroyed in reverse, so the watcher goes before the
// error log its callback writes to.
struct Watched {
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  ErrorLines errors;
  std::unique_ptr<FileWatcher> watcher;

  explicit Watched(const std::vector<fs::path>& roots) {
    // A failed start is recorded as a test failure but leaves watcher null, as a constructor
    // cannot end the test. That is why the tests assert w.watcher before they use it.
    auto started = FileWatcher::start(sink, roots, errors.log());
    EXPECT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
    if (started) watcher = std::move(*started);
  }
};

TEST(FileEventMapping, KindsMapToEventsOnePerPathInOrder) {
  const std::vector<fs::path> paths{"/lib/a.md", "/lib/b.md"};
  struct Case {
    WatchChange change;
    std::vector<std::string> kinds;
  } cases[] = {
      {WatchChange::Creation, {"Created", "Created"}},
      {WatchChange::Modification, {"Changed", "Changed"}},
      {WatchChange::Removal, {"Removed", "Removed"}},
      {WatchChange::Other, {}},
  };
  for (const auto& c : cases) {
    // One change that names two paths must give two events in the order of the paths; the kind
    // Other gives none.
    auto events = file_events_from_watch_event({c.change, paths});
    ASSERT_EQ(events.size(), c.kinds.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(file_event_kind_name(events[i].kind), c.kinds[i]);
      EXPECT_EQ(events[i].path, paths[i].string());
    }
  }
}

TEST(FileEventMapping, PayloadIsCompactWithKindFirstAndPathsThatAreNotUtf8LeftOut) {
  FileEvent event{FileEventKind::Created, "/lib/x\\y \"q\".md"};
  EXPECT_EQ(to_compact(file_event_json(event)),
            R"({"kind":"Created","path":"/lib/x\\y \"q\".md"})");

  // With its bad byte replaced, the first would be the second's path.
  auto texts = paths_to_strings(
      {fs::path(std::string("/lib/caf\xE9.md")), fs::path(std::string("/lib/caf\xEF\xBF\xBD.md"))});
  // Only the second path remains. It holds a real U+FFFD, which is valid UTF-8, so it must not be
  // dropped along with the name that has a bad byte.
  EXPECT_EQ(texts, std::vector<std::string>{"/lib/caf\xEF\xBF\xBD.md"});
}

TEST(FileWatcher, ReportsCreateWriteAndRemoveInNestedFolders) {
  TempDir dir;
  fs::create_directories(dir.path() / "a" / "b");
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);

  for (const fs::path& file : {dir.path() / "top.md", dir.path() / "a" / "b" / "deep.md"}) {
    // Creating the file empty and writing to it later gives the two kinds of event separate
    // causes, and each is awaited before the next change.
    write_file(file, "");
    EXPECT_TRUE(w.sink->wait_for("Created", file)) << file;
    write_file(file, "more text");
    EXPECT_TRUE(w.sink->wait_for("Changed", file)) << file;
    fs::remove(file);
    EXPECT_TRUE(w.sink->wait_for("Removed", file)) << file;
  }
  for (const auto& name : w.sink->names()) EXPECT_EQ(name, "file_event");
  EXPECT_TRUE(w.errors.snapshot().empty());
}

// A name that is not UTF-8 is never forwarded: not a file made or renamed to it, not a folder
// so named nor anything made in it. Replaced, it would read as another file's name.
TEST(FileWatcher, NamesThatAreNotUtf8AreNeverForwarded) {
  TempDir dir;
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);

  write_file(dir.path() / "bad\xFF\xFE.md", "x");
  fs::create_directory(dir.path() /
                       "dir\xFF"
                       "bad");
  write_file(dir.path() /
                 "dir\xFF"
                 "bad" /
                 "inner.md",
             "x");
  const fs::path renamed = dir.path() / "a.md";
  write_file(renamed, "x");
  ASSERT_TRUE(w.sink->wait_for("Created", renamed));
  fs::rename(renamed, dir.path() / "c\xFE.md");
  // This file is made last. Once its event is seen, the events of the earlier changes should have
  // been sent, so the search for unwanted ones below does not run too early.
  const fs::path marker = dir.path() / "marker.md";
  write_file(marker, "x");
  ASSERT_TRUE(w.sink->wait_for("Created", marker));

  for (const Json& event : w.sink->events()) {
    const std::string path = event["path"];
    EXPECT_EQ(path.find("\xEF\xBF\xBD"), std::string::npos) << path;
    // inner.md is a valid name in a folder whose name is not, so its full path cannot be sent
    // either.
    EXPECT_FALSE(path.ends_with("inner.md")) << path;
  }
  const std::string left_out =
      "Watcher: left out of " + dir.path().string() + " a name that is not UTF-8: ";
  // The log shows bad bytes as escapes such as \xff, and has one line for each of the three names.
  // The order is left open.
  EXPECT_THAT(w.errors.snapshot(),
              ::testing::UnorderedElementsAre(left_out + "bad\\xff\\xfe.md",
                                              left_out + "dir\\xffbad", left_out + "c\\xfe.md"));
}

TEST(FileWatcher, FolderCreatedLaterIsWatchedIncludingWhatWasMadeAtOnce) {
  TempDir dir;
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);

  // No pause between the folder and its contents: the new folder is scanned when its watch
  // is added, so files made before that are not missed.
  const fs::path made = dir.path() / "new" / "inner";
  fs::create_directories(made);
  write_file(made / "first.md", "x");
  EXPECT_TRUE(w.sink->wait_for("Created", dir.path() / "new"));
  EXPECT_TRUE(w.sink->wait_for("Created", made));
  // The file may be found by the scan of its new folder or reported by the watch on it; the test
  // accepts either.
  EXPECT_TRUE(w.sink->wait_for("Created", made / "first.md"));

  // And later changes inside it arrive too.
  write_file(made / "second.md", "x");
  EXPECT_TRUE(w.sink->wait_for("Created", made / "second.md"));
}

TEST(FileWatcher, RenameGivesChangedForOldThenNewPath) {
  TempDir dir;
  const fs::path old_path = dir.write("sub/old.md", "x");
  const fs::path new_path = dir.path() / "sub" / "new.md";
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);

  fs::rename(old_path, new_path);
  ASSERT_TRUE(w.sink->wait_for("Changed", new_path));
  auto events = w.sink->events();
  // The new path's event was awaited, so the old path's must already be in the copy if the order
  // holds.
  long old_at = RecordingSink::index_of(events, "Changed", old_path);
  ASSERT_GE(old_at, 0);
  EXPECT_GT(RecordingSink::index_of(events, "Changed", new_path), old_at);
}

TEST(FileWatcher, FolderRenamedInsideTreeReportsItsNewPaths) {
  TempDir dir;
  fs::create_directories(dir.path() / "before" / "deeper");
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);

  // The subfolder "deeper" is not touched itself, yet its path changes with its parent. A watcher
  // that kept the old path for it would report note.md under "before".
  fs::rename(dir.path() / "before", dir.path() / "after");
  ASSERT_TRUE(w.sink->wait_for("Changed", dir.path() / "after"));
  const fs::path file = dir.path() / "after" / "deeper" / "note.md";
  write_file(file, "x");
  EXPECT_TRUE(w.sink->wait_for("Created", file));
  EXPECT_EQ(RecordingSink::count_of(w.sink->events(), "Created",
                                    dir.path() / "before" / "deeper" / "note.md"),
            0);
}

TEST(FileWatcher, FolderMovedOutOfTreeIsNoLongerWatched) {
  TempDir dir, outside;
  fs::create_directories(dir.path() / "leaving" / "child");
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);
  // The root, "leaving" and "child" are one watched folder each.
  ASSERT_EQ(w.watcher->watched_folder_count(), 3u);

  fs::rename(dir.path() / "leaving", outside.path() / "left");
  ASSERT_TRUE(w.sink->wait_for("Changed", dir.path() / "leaving"));
  bool dropped = false;
  // No event tells that the watches were dropped, so the count is polled: 400 tries with 50 ms
  // between them allow about 20 seconds. Both moved folders must go, which leaves the root alone.
  for (int i = 0; i < 400 && !dropped; ++i) {
    dropped = w.watcher->watched_folder_count() == 1;
    if (!dropped) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(dropped);
}

TEST(FileWatcher, NestedAndRepeatedRootsEachReport) {
  TempDir dir;
  fs::create_directories(dir.path() / "inner");
  Watched w({dir.path(), dir.path() / "inner", dir.path()});
  ASSERT_TRUE(w.watcher);

  const fs::path file = dir.path() / "inner" / "both.md";
  write_file(file, "");
  EXPECT_TRUE(w.sink->wait_until([&](const std::vector<Json>& events) {
    // The file lies under all three roots, since the first and third are the same folder. One
    // event is due for each root, so merging repeats must not reach across roots.
    return RecordingSink::count_of(events, "Created", file) == 3;
  }));
}

TEST(FileWatcher, MissingRootsAreSkippedSilently) {
  TempDir dir;
  Watched none({dir.path() / "missing"});
  ASSERT_TRUE(none.watcher);
  // A missing root is no failure: the watcher starts and simply watches no folder.
  EXPECT_EQ(none.watcher->watched_folder_count(), 0u);

  Watched some({dir.path() / "missing", dir.path()});
  ASSERT_TRUE(some.watcher);
  const fs::path file = dir.path() / "here.md";
  write_file(file, "");
  EXPECT_TRUE(some.sink->wait_for("Created", file));
  EXPECT_TRUE(none.errors.snapshot().empty());
  EXPECT_TRUE(some.errors.snapshot().empty());
}

TEST(FileWatcher, RelativeRootGivesAbsolutePaths) {
  TempDir dir;
  fs::create_directories(dir.path() / "rel");
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  Watched w({"rel"});
  // The working folder belongs to the whole process, so it is put back at once. The relative root
  // must have been made absolute during the start, or later events could not carry the right path.
  fs::current_path(saved);
  ASSERT_TRUE(w.watcher);

  write_file(dir.path() / "rel" / "a.md", "");
  EXPECT_TRUE(w.sink->wait_for("Created", dir.path() / "rel" / "a.md"));
}

TEST(FileWatcher, UnreadableSubfolderIsReportedAndSkipped) {
  // Mode 0 does not stop root, so the failure this test needs would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  fs::create_directories(dir.path() / "locked");
  ::chmod((dir.path() / "locked").c_str(), 0);
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);

  const fs::path file = dir.path() / "open.md";
  write_file(file, "");
  EXPECT_TRUE(w.sink->wait_for("Created", file));
  auto lines = w.errors.snapshot();
  ASSERT_EQ(lines.size(), 1u);
  // Only the beginning of the line is compared, because the reason that follows it may differ
  // between systems.
  EXPECT_EQ(lines[0].rfind(
                "Watcher error: Failed to watch " + (dir.path() / "locked").string() + ": ", 0),
            0u)
      << lines[0];
}

TEST(FileWatcher, FileWrittenInManyChunksIsReportedFewTimesAndAfterItsLastChunk) {
  TempDir dir;
  const fs::path file = dir.path() / "open.log";
  write_file(file, "");
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);

  // A rewrite as a shell's redirection makes it: truncated, then many small writes.
  constexpr int kChunks = 4000;
  const auto began = std::chrono::steady_clock::now();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const std::string chunk(4096, 'x');
    // The flush after each chunk hands it to the system separately; otherwise the stream could
    // join chunks and the burst would be smaller.
    for (int i = 0; i < kChunks; ++i) out.write(chunk.data(), chunk.size()).flush();
  }
  const auto took = std::chrono::steady_clock::now() - began;
  // The last chunk's change arrives once the window it fell in has ended.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const long changes = RecordingSink::count_of(w.sink->events(), "Changed", file);
  EXPECT_GE(changes, 1);
  // One a window while the writes went on, the first and the last; the 100 ms window is
  // counted as 50 ms, for a loaded machine's late wake-ups.
  EXPECT_LE(changes, took / std::chrono::milliseconds(50) + 3) << "of " << kChunks << " writes";
  // A bound that does not depend on the time taken: 4000 writes must give fewer than 400 events,
  // however slow the machine was.
  EXPECT_LT(changes, kChunks / 10);

  // Nothing is lost: a change after the burst is reported again.
  write_file(file, "after");
  // The count is compared with the one taken after the burst, so an old event cannot satisfy the
  // wait.
  EXPECT_TRUE(w.sink->wait_until([&](const std::vector<Json>& now) {
    return RecordingSink::count_of(now, "Changed", file) > changes;
  }));
}

TEST(FileWatcher, BurstOfFilesLosesNoEvent) {
  TempDir dir;
  Watched w({dir.path()});
  ASSERT_TRUE(w.watcher);

  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) {
    write_file(dir.path() / ("f" + std::to_string(i) + ".txt"), "");
  }
  std::set<std::string> expected;
  for (int i = 0; i < kFiles; ++i)
    expected.insert((dir.path() / ("f" + std::to_string(i) + ".txt")).string());
  const bool all = w.sink->wait_until(
      [&](const std::vector<Json>& events) {
        // This runs again after each event, so the cheap size test puts off building the set until
        // enough events have come.
        if (events.size() < expected.size()) return false;
        std::set<std::string> seen;
        for (const auto& e : events) {
          if (e["kind"] == "Created") seen.insert(e["path"].get<std::string>());
        }
        // Comparing sets ignores order and repeats, but a missing file or a Created event for an
        // unexpected path fails the test.
        return seen == expected;
      },
      std::chrono::seconds(120));
  EXPECT_TRUE(all);
  EXPECT_TRUE(w.errors.snapshot().empty());
}

TEST(SetupHook, WatchesTheConfiguredFolders) {
  // The default settings list the default library folder.
  testing::ScopedHome home;
  const fs::path library = home.path() / "Documents" / "Raridar";
  // The folder has to exist before the hook runs, as a missing root would be skipped without an
  // error.
  fs::create_directories(library);
  auto sink = std::make_shared<RecordingSink>();
  auto app = build_application({.events = sink});
  // Checked before the hook runs, so a wrong folder in the settings is told apart from a watcher
  // that does not report.
  ASSERT_EQ(app->watch_list, std::vector<fs::path>{library});
  run_setup_hook(*app);

  const fs::path file = library / "hello.md";
  write_file(file, "");
  EXPECT_TRUE(sink->wait_for("Created", file));
}

}  // namespace
}  // namespace doroze
