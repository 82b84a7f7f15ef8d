// Reading a generated places database: copy, query and tree building together, at several
// sizes, so the figures show whether the time grows in proportion to the rows. Then two hostile
// databases, each read in a child process: the time to the answer, the memory it adds at its
// peak and the largest file it holds open (the working copy and SQLite's temporary files).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "bookmarks/parsers/firefox.hpp"
#include "child_figures.hpp"
#include "hostile_places.hpp"

namespace {

namespace fs = std::filesystem;

// SQLite allocates the message, so it is copied into a string before being freed and thrown; a
// null message becomes "?".
void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error != nullptr ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error(text);
  }
}

// `bookmarks` bookmarks in folders of 500 spread over the four roots, every tenth folder one
// level deeper than the one before it, each bookmark with its own places row.
void make_database(const fs::path& path, long bookmarks) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // One transaction around all the inserts avoids a commit per row. With no journal and no syncing
  // a crash could ruin the file, which matters little for data that can be generated again.
  exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;");
  exec(db,
       "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
       " visit_count INTEGER DEFAULT 0);"
       "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,"
       " parent INTEGER, position INTEGER, title LONGVARCHAR, dateAdded INTEGER,"
       " lastModified INTEGER, guid TEXT);"
       "CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);"
       "CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);"
       "INSERT INTO moz_bookmarks (id, type, parent, position, title) VALUES"
       " (1, 2, 0, 0, ''), (2, 2, 1, 0, 'menu'), (3, 2, 1, 1, 'toolbar'), (4, 2, 1, 2, 'tags'),"
       " (5, 2, 1, 3, 'unfiled'), (6, 2, 1, 4, 'mobile');");
  // Both statements are prepared once, then bound, stepped and reset for each row.
  sqlite3_stmt* place = nullptr;
  sqlite3_stmt* mark = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO moz_places (id, url, title) VALUES (?, ?, ?)", -1, &place,
                     nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, dateAdded)"
                     " VALUES (?, ?, ?, ?, ?, ?, 1700000000000000)",
                     -1, &mark, nullptr);
  // These ids match the rows inserted above. Row 1 is left out as the parent of the others, and
  // row 4 because it holds tags.
  const std::int64_t roots[] = {2, 3, 5, 6};
  // Starts well above the fixed ids 1 to 6. Folders and bookmarks draw from the same counter
  // because they share one table.
  std::int64_t next_id = 100;
  std::int64_t previous_folder = 0;
  for (long made = 0, folder_no = 0; made < bookmarks; ++folder_no) {
    const std::int64_t folder = next_id++;
    // Folder 8 goes to roots[0], which is id 2, and folder 9 goes inside folder 8; folder 10
    // returns to a root, roots[2]. Nesting therefore never goes beyond one extra level.
    const std::int64_t parent =
        folder_no % 10 == 9 && previous_folder != 0 ? previous_folder : roots[folder_no % 4];
    const std::string name = "Folder " + std::to_string(folder_no);
    sqlite3_bind_int64(mark, 1, folder);
    sqlite3_bind_int(mark, 2, 2);
    // Resetting a statement keeps its bindings, so without this a folder would inherit the fk of
    // the bookmark inserted before it.
    sqlite3_bind_null(mark, 3);
    sqlite3_bind_int64(mark, 4, parent);
    sqlite3_bind_int64(mark, 5, folder_no);
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding doesn't depend on the
    // lifetime of the local string.
    sqlite3_bind_text(mark, 6, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(mark);
    sqlite3_reset(mark);
    previous_folder = folder;
    // made runs across folders while position restarts in each, so the last folder may be part
    // full: 1,200 bookmarks give folders of 500, 500 and 200.
    for (int position = 0; position < 500 && made < bookmarks; ++position, ++made) {
      const std::string url =
          "https://site" + std::to_string(made) + ".example/page/" + std::to_string(position);
      const std::string title = "Bookmark number " + std::to_string(made);
      sqlite3_bind_int64(place, 1, made + 1);
      sqlite3_bind_text(place, 2, url.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(place, 3, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(place);
      sqlite3_reset(place);
      sqlite3_bind_int64(mark, 1, next_id++);
      sqlite3_bind_int(mark, 2, 1);
      // The same made + 1 was used as the places id above, which ties each bookmark to its own
      // row.
      sqlite3_bind_int64(mark, 3, made + 1);
      sqlite3_bind_int64(mark, 4, folder);
      sqlite3_bind_int64(mark, 5, position);
      sqlite3_bind_text(mark, 6, title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(mark);
      sqlite3_reset(mark);
    }
  }
  sqlite3_finalize(place);
  sqlite3_finalize(mark);
  exec(db, "COMMIT;");
  sqlite3_close(db);
}

// Owns a temporary directory and the databases generated in it, and removes both when destroyed.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "doroze-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~BenchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

  // Builds a database on the first request for a size and returns the cached path afterwards. The
  // reference stays valid as more sizes are added, since std::map doesn't move its elements.
  const fs::path& database(long bookmarks) {
    auto it = databases_.find(bookmarks);
    if (it == databases_.end()) {
      const fs::path path = path_ / ("places-" + std::to_string(bookmarks) + ".sqlite");
      make_database(path, bookmarks);
      it = databases_.emplace(bookmarks, path).first;
    }
    return it->second;
  }

 private:
  fs::path path_;
  std::map<long, fs::path> databases_;
};

// Created on first use and shared by both benchmarks, so generated files outlive a single
// benchmark call.
BenchFolder& folder() {
  static BenchFolder instance;
  return instance;
}

void BM_ReadFirefoxBookmarks(benchmark::State& state) {
  const long bookmarks = state.range(0);
  // Generation happens before the timed loop. The library may call this function several times
  // while settling on an iteration count, and the cache spares a rebuild each time.
  const fs::path& db = folder().database(bookmarks);
  doroze::FirefoxReadOptions options{folder().path(), std::chrono::seconds(120)};
  for (auto _ : state) {
    auto result = doroze::read_firefox_bookmarks(db.string(), options);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(result->size());
  }
  state.SetItemsProcessed(state.iterations() * bookmarks);
  // Supplies the N against which the linear fit over the four sizes is made.
  state.SetComplexityN(bookmarks);
}

BENCHMARK(BM_ReadFirefoxBookmarks)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The largest regular file this process holds open, by polling its descriptors: SQLite unlinks
// its temporary files at once, so only their descriptors show them.
class OpenFileWatch {
 public:
  OpenFileWatch() : thread_([this] { watch(); }) {}
  ~OpenFileWatch() { stop(); }
  OpenFileWatch(const OpenFileWatch&) = delete;
  OpenFileWatch& operator=(const OpenFileWatch&) = delete;

  // Can be called twice: after an explicit stop the thread is no longer joinable, so the
  // destructor's call does nothing more. Joining first means the returned maximum includes the
  // last poll.
  long long stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    return largest_;
  }

 private:
  void watch() {
    while (running_) {
      // The directory is reopened on each pass so that new descriptors show up. A file opened and
      // closed between two passes goes unseen.
      if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) {
          struct stat info {};
          // Only regular files count, which leaves out pipes, sockets and the directory stream
          // being read. The names "." and ".." parse as 0, so they merely look at descriptor 0
          // again.
          if (::fstat(std::atoi(entry->d_name), &info) == 0 && S_ISREG(info.st_mode)) {
            // Reading and then storing is enough here because only this thread writes the value.
            largest_ = std::max<long long>(largest_, info.st_size);
          }
        }
        ::closedir(fds);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::atomic<bool> running_{true};
  std::atomic<long long> largest_{0};
  // Declared last so that running_ and largest_ are initialised before the thread starts reading
  // them.
  std::thread thread_;
};

// The values are passed as benchmark arguments and also appear in the database file names.
enum HostileKind : int { kRepeatedId = 0, kGeneratedTitle = 1, kSharedPlace = 2 };

// Arguments: the kind, and the repeats of a 15 MB address (kRepeatedId), the rows of a 4 MB
// computed title (kGeneratedTitle) or the bookmarks of one place of 900 kB (kSharedPlace).
void BM_HostilePlaces(benchmark::State& state) {
  const auto kind = static_cast<HostileKind>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  // Kind and count are both in the name, as in hostile-0-50, so each case gets its own file and a
  // repeated call reuses it.
  const fs::path db =
      folder().path() / ("hostile-" + std::to_string(kind) + "-" + std::to_string(count));
  if (!fs::exists(db)) {
    doroze::bench::run_places_sql(
        db, kind == kRepeatedId       ? doroze::bench::repeated_bookmark_sql(count, 15'000'000)
            : kind == kGeneratedTitle ? doroze::bench::generated_title_sql(count, 4'000'000)
                                      : doroze::bench::shared_place_sql(count, 900'000));
  }
  // The child's findings: the largest open file and whether the read was refused.
  auto* shared = static_cast<long long*>(::mmap(
      nullptr, 2 * sizeof(long long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  doroze::bench::ChildFigures figures;
  for (auto _ : state) {
    figures = doroze::bench::in_child([&] {
      // Created inside the child so that /proc/self refers to the process doing the read.
      OpenFileWatch watch;
      const doroze::FirefoxReadOptions options{folder().path()};
      auto result = doroze::read_firefox_bookmarks(db.string(), options);
      // Goes through the shared mapping because the child's writes to ordinary memory would not
      // reach the parent. Stopping after the read covers the whole of it.
      shared[0] = watch.stop();
      shared[1] = result ? 0 : 1;
      return 1;
    });
  }
  // figures and shared hold only the latest child's results, which is the whole story with the
  // single iteration registered below.
  state.counters["ms"] = figures.milliseconds;
  state.counters["peak_added_MiB"] = static_cast<double>(figures.added_kib) / 1024;
  state.counters["largest_file_MiB"] = static_cast<double>(shared[0]) / (1 << 20);
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(db)) / (1 << 20);
  state.counters["refused"] = static_cast<double>(shared[1]);
  ::munmap(shared, 2 * sizeof(long long));
}

BENCHMARK(BM_HostilePlaces)
    ->Args({kRepeatedId, 50})
    ->Args({kGeneratedTitle, 2000})
    ->Args({kSharedPlace, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
