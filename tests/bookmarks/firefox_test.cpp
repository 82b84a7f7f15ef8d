/*
 * Checks how bookmarks are read out of a Firefox places database. The reader copies the database,
 * and its write-ahead log if there is one, into a private folder below a temporary root, queries
 * the copy, builds the tree from the rows and removes the copy again. The fixture keeps the source
 * databases and the copies under separate roots, so a test can look for leftovers after a read or
 * plant files before one. The rest covers the limits on time, bytes and depth, odd or damaged
 * rows, and two reads at once.
 */
#include "bookmarks/parsers/firefox.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "bookmarks/parsers/working_copy.hpp"
#include "bookmarks/places_db.hpp"
#include "helpers/temp_dir.hpp"
#include "hostile_places.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using testing::make_places;

// Each test reads with its own temporary root, so parallel test processes never share a copy.
class FirefoxBookmarks : public ::testing::Test {
 protected:
  // The time limit is wide, so that a slow machine does not fail the tests; the test about the
  // limit passes its own. The byte budget stays at its default.
  FirefoxReadOptions options() const {
    return FirefoxReadOptions{temp_.path(), std::chrono::seconds(60)};
  }
  // Found with the reader's own function, so the tests look and plant exactly where the reader
  // works.
  fs::path work_folder() const { return private_work_folder(temp_.path()); }

  // Builds a new database from the statements and reads it. The counter gives every call its own
  // file, so a test can call this twice without the second read seeing rows of the first.
  Result<std::vector<BookmarkNode>> read(const std::string& sql) {
    const fs::path db = files_.path() / ("places" + std::to_string(++made_) + ".sqlite");
    make_places(db, sql);
    return read_firefox_bookmarks(db.string(), options());
  }

  // Nothing of a copy is left behind: only the lock file stays in the private folder.
  void expect_no_copy_left() const {
    // Call this only after a read has made the private folder: iterating over a folder that does
    // not exist throws.
    for (const auto& entry : fs::directory_iterator(work_folder())) {
      EXPECT_EQ(entry.path().filename(), "doroze_firefox_bookmarks.lock");
    }
  }

  // Root for the reader's private folder and its copies. Source databases go under files_ instead,
  // so they are never taken for leftovers.
  testing::TempDir temp_;
  testing::TempDir files_;
  int made_ = 0;
};

TEST_F(FirefoxBookmarks, BuildsTheRootsInPositionOrder) {
  // Type 1 is a bookmark, 2 a folder and 3 a separator. The parents 2, 3, 5 and 6 are the menu,
  // toolbar, other and mobile roots. Rows below 4, where tags live, or directly below 1 must not
  // appear. In the toolbar, rows 11, 12 and 10 have positions 0, 1 and 2, so they come out in that
  // order and not by id.
  auto result = read(R"sql(
    INSERT INTO moz_places (id, url) VALUES (1, 'https://a.test/'), (2, 'https://b.test/'),
      (3, 'https://c.test/'), (4, ''), (5, 'https://reached.test/'), (6, 'https://unreached.test/');
    INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) VALUES
      (10, 1, 2, 3, 2, 'B'),
      (11, 1, 1, 3, 0, NULL),
      (12, 2, NULL, 3, 1, NULL),
      (13, 1, 3, 12, 0, ''),
      (14, 2, NULL, 12, 1, ''),
      (15, 1, 99, 3, 3, 'place row missing'),
      (16, 1, 4, 3, 4, 'empty url'),
      (17, 3, NULL, 3, 5, 'separator'),
      (20, 1, 1, 5, 0, 'other'),
      (21, 2, NULL, 6, 0, 'only an empty folder'),
      (30, 1, 3, 2, 0, NULL), (31, 3, NULL, 2, 1, 'menu holds nothing usable'),
      (40, 2, NULL, 4, 0, 'a tag'),
      (41, 1, 6, 40, 0, 'unreached'),
      (42, 1, 5, 1, 9, 'under the root of roots'),
      (43, 1, 3, 2, 1, 'z');
  )sql");
  ASSERT_TRUE(result) << result.error();
  // A bookmark with a NULL title shows its address and a folder with one shows "Untitled", while
  // an empty title stays empty. Rows 15 and 16 are gone, having no place row and no address. The
  // toolbar counts 3 because the bookmark inside "Untitled" is included. The mobile root is kept
  // with a count of 0, since an empty folder is still something to show.
  EXPECT_EQ(
      to_compact(to_json(*result)),
      R"([{"type":"Folder","name":"Bookmarks Menu","children":[)"
      R"({"type":"Bookmark","title":"https://c.test/","url":"https://c.test/","added":null},)"
      R"({"type":"Bookmark","title":"z","url":"https://c.test/","added":null}],"count":2},)"
      R"({"type":"Folder","name":"Bookmarks Toolbar","children":[)"
      R"({"type":"Bookmark","title":"https://a.test/","url":"https://a.test/","added":null},)"
      R"({"type":"Folder","name":"Untitled","children":[)"
      R"({"type":"Bookmark","title":"","url":"https://c.test/","added":null},)"
      R"({"type":"Folder","name":"","children":[],"count":0}],"count":1},)"
      R"({"type":"Bookmark","title":"B","url":"https://b.test/","added":null}],"count":3},)"
      R"({"type":"Folder","name":"Other Bookmarks","children":[)"
      R"({"type":"Bookmark","title":"other","url":"https://a.test/","added":null}],"count":1},)"
      R"({"type":"Folder","name":"Mobile Bookmarks","children":[)"
      R"({"type":"Folder","name":"only an empty folder","children":[],"count":0}],"count":0}])");
  expect_no_copy_left();
}

TEST_F(FirefoxBookmarks, LeavesOutRootsWithNothingUsable) {
  // The menu has just a separator and the other root a bookmark without a place, so both end up
  // without children and are left out.
  auto toolbar_only = read(R"sql(
    INSERT INTO moz_places (id, url) VALUES (1, 'https://a.test/');
    INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) VALUES
      (10, 1, 1, 3, 0, 'A'), (11, 3, NULL, 2, 0, 'sep'), (12, 1, NULL, 5, 0, 'no place');
  )sql");
  ASSERT_TRUE(toolbar_only) << toolbar_only.error();
  ASSERT_EQ(toolbar_only->size(), 1u);
  EXPECT_EQ((*toolbar_only)[0].folder()->name, "Bookmarks Toolbar");

  // Tables without bookmarks are a success with an empty list, not an error.
  auto empty = read("");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST_F(FirefoxBookmarks, SkipsRowsWhoseColumnsDoNotConvert) {
  // A row that does not convert is dropped without failing the read. This covers text that is not
  // UTF-8, a blob where text belongs, and a type that is text or NULL. The type 4294967297 is 2^32
  // + 1: cut to 32 bits it would be 1 and pass for a bookmark, so it must be checked against the
  // range first.
  auto result = read(R"sql(
    INSERT INTO moz_places (id, url) VALUES (1, 'https://a.test/'), (2, CAST(X'68ff' AS TEXT)),
      (3, X'4142');
    INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) VALUES
      (10, 1, 1, 3, 0, 'kept'),
      (11, 1, 1, 3, 1, CAST(X'41ff42' AS TEXT)),
      (12, 1, 2, 3, 2, 'url not utf-8'),
      (13, 1, 3, 3, 3, 'url a blob'),
      (14, 1, 1, 3, 4, X'4142'),
      (15, 4294967297, 1, 3, 5, 'type out of range'),
      (16, 'one', 1, 3, 6, 'type as text'),
      (17, NULL, 1, 3, 7, 'type null');
  )sql");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(
      to_compact(to_json(*result)),
      R"([{"type":"Folder","name":"Bookmarks Toolbar","children":[)"
      R"({"type":"Bookmark","title":"kept","url":"https://a.test/","added":null}],"count":1}])");
}

TEST_F(FirefoxBookmarks, GuardsCyclesSharedFoldersAndDeepChains) {
  // A folder that is its own parent, two folders holding each other, and a folder listed twice
  // at every level (ids given twice), which would otherwise double at each level.
  std::string sql = R"sql(
    CREATE TABLE loose (id INTEGER, type INTEGER, fk INTEGER, parent INTEGER, position INTEGER,
                        title TEXT);
    DROP TABLE moz_bookmarks;
    ALTER TABLE loose RENAME TO moz_bookmarks;
    INSERT INTO moz_places (id, url) VALUES (1, 'https://a.test/');
    INSERT INTO moz_bookmarks VALUES
      (2, 2, NULL, 2, 0, 'menu is its own child'), (70, 1, 1, 2, 1, 'menu bookmark'),
      (50, 2, NULL, 3, 0, 'A'), (51, 2, NULL, 50, 0, 'B'), (50, 2, NULL, 51, 0, 'A again'),
      (60, 1, 1, 51, 1, 'in B');
  )sql";
  // Ids 100 to 159, each written twice below the one before, the first pair below the other root.
  // Followed blindly, the folders would double 60 times.
  for (int level = 0; level < 60; ++level) {
    const int id = 100 + level;
    const int parent = level == 0 ? 5 : id - 1;
    sql += "INSERT INTO moz_bookmarks VALUES (" + std::to_string(id) + ", 2, NULL, " +
           std::to_string(parent) + ", 0, 'd'), (" + std::to_string(id) + ", 2, NULL, " +
           std::to_string(parent) + ", 1, 'd');\n";
  }
  // A chain of 1,000 folders below the mobile root with a bookmark at its end.
  for (int level = 0; level < 1000; ++level) {
    // Ids 1000 to 1999 stay clear of the 100 to 159 above, so the two structures do not mix.
    const int id = 1000 + level;
    sql += "INSERT INTO moz_bookmarks VALUES (" + std::to_string(id) + ", 2, NULL, " +
           std::to_string(level == 0 ? 6 : id - 1) + ", 0, 'c');\n";
  }
  sql += "INSERT INTO moz_bookmarks VALUES (5000, 1, 1, 1999, 0, 'at the end');";
  auto result = read(sql);
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->size(), 4u);

  // The row that makes folder 2 its own child is dropped, which leaves bookmark 70 alone in the
  // menu.
  const auto& menu = *(*result)[0].folder();
  ASSERT_EQ(menu.children.size(), 1u);
  EXPECT_EQ(menu.children[0].bookmark()->title, "menu bookmark");

  // Folder 50 is listed below the toolbar and again below its own child 51. It is built once,
  // below the toolbar and with the title of the later row, and B does not hold it a second time.
  const auto& toolbar = *(*result)[1].folder();
  EXPECT_EQ(
      to_compact(to_json(toolbar.children)),
      R"([{"type":"Folder","name":"A again","children":[{"type":"Folder","name":"B","children":[)"
      R"({"type":"Bookmark","title":"in B","url":"https://a.test/","added":null}],"count":1}],"count":1}])");

  std::size_t folders = 0;
  // Walks the tree with a list of its own instead of recursion. All nodes below this root are
  // folders, so folder() is not null for any of them.
  std::vector<const BookmarkNode*> pending{&(*result)[2]};
  while (!pending.empty()) {
    const auto* folder = pending.back()->folder();
    pending.pop_back();
    ++folders;
    for (const auto& child : folder->children) pending.push_back(&child);
  }
  // The root and one folder for each of the 60 levels, although each id has two rows.
  EXPECT_EQ(folders, 61u);

  std::size_t depth = 0;
  // Follows the first child down until a folder has none, counting the steps below the root.
  const BookmarkNode* node = &(*result)[3];
  while (node->folder() != nullptr && !node->folder()->children.empty()) {
    node = &node->folder()->children[0];
    ++depth;
  }
  // The chain of 1,000 is cut at the depth limit, so the bookmark at its end is never reached and
  // the count stays 0.
  EXPECT_EQ(depth, static_cast<std::size_t>(FirefoxBookmarkTree::kMaxDepth));
  EXPECT_EQ((*result)[3].folder()->count, 0u);
}

TEST_F(FirefoxBookmarks, FailuresLeaveNoCopyAndQuoteNothingOfTheFile) {
  // The bytes can be copied like those of any other file, so the failure comes when the query is
  // prepared, after a copy exists that has to be removed again.
  const fs::path not_db = files_.write("places.sqlite", std::string(4096, 'S') + "SECRET");
  auto garbage = read_firefox_bookmarks(not_db.string(), options());
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error(), "Failed to prepare query: file is not a database");
  expect_no_copy_left();

  // A real database with the wrong tables. The message names the table the reader asked for and
  // not the one the file holds.
  const fs::path other = files_.path() / "other.sqlite";
  testing::SqliteFile(other).exec("CREATE TABLE SECRET_TABLE (x)");
  auto no_tables = read_firefox_bookmarks(other.string(), options());
  ASSERT_FALSE(no_tables);
  EXPECT_EQ(no_tables.error(), "Failed to prepare query: no such table: moz_bookmarks");
  expect_no_copy_left();

  // A view in place of the table runs nothing: views of the file are refused.
  const fs::path viewed = files_.path() / "viewed.sqlite";
  testing::SqliteFile(viewed).exec(
      "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
      "CREATE VIEW moz_bookmarks AS SELECT 1 AS id, 3 AS parent, 1 AS type, 'SECRET' AS title,"
      " 1 AS fk, 0 AS position");
  auto view = read_firefox_bookmarks(viewed.string(), options());
  ASSERT_FALSE(view);
  EXPECT_TRUE(view.error().starts_with("Failed to prepare query: ")) << view.error();
  EXPECT_EQ(view.error().find("SECRET"), std::string::npos) << view.error();
  expect_no_copy_left();

  // These two fail while copying, before SQLite is involved, so their texts carry the system's
  // error and number.
  auto missing = read_firefox_bookmarks((files_.path() / "none").string(), options());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to copy Firefox DB: No such file or directory (os error 2)");
  auto folder = read_firefox_bookmarks(files_.path().string(), options());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to copy Firefox DB: Is a directory (os error 21)");
}

TEST_F(FirefoxBookmarks, AQueryOverItsTimeBudgetFailsInsteadOfAnsweringPartly) {
  std::string sql = "INSERT INTO moz_places (id, url) VALUES (1, 'https://a.test/');";
  // The count runs from 100 to 20000, which makes 19,901 bookmarks for the query to work through.
  sql +=
      "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) "
      "SELECT i, 1, 1, 3, i, 't' FROM n;";
  const fs::path db = files_.path() / "big.sqlite";
  make_places(db, sql);
  // With a limit of 0 ms, whatever time has passed is too much, so the outcome does not depend on
  // the speed of the machine.
  auto slow = read_firefox_bookmarks(
      db.string(), FirefoxReadOptions{temp_.path(), std::chrono::milliseconds(0)});
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error(), "Failed to query bookmarks: the query took longer than 0 ms");
  expect_no_copy_left();
}

// What the rows would take is budgeted in bytes: many titles within the limit each but past it
// together are refused.
TEST_F(FirefoxBookmarks, RowsBeyondTheByteBudgetFailWithAClearError) {
  // Titles of 512 KiB each, 5 of them under a budget of 2 MiB.
  const fs::path many = files_.path() / "many.sqlite";
  make_places(many,
              "INSERT INTO moz_places (id, url) VALUES (1, 'https://a.test/');"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)"
              " INSERT INTO moz_bookmarks (id, type, fk, parent, position, title)"
              " SELECT 10 + i, 1, 1, 3, i, printf('%.*c', 524288, 'x') FROM n;");
  FirefoxReadOptions small = options();
  // A multiple of 0 leaves the floor as the whole budget. With the usual eight times the file,
  // these 2.5 MiB of titles would raise the limit far above themselves.
  small.byte_budget = {.floor_bytes = std::size_t{2} << 20, .bytes_per_file_byte = 0};
  auto past = read_firefox_bookmarks(many.string(), small);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "Failed to query bookmarks: the bookmarks take more than 2 MiB");
  // The same file is read with the default budget, so nothing but the smaller limit refused it.
  EXPECT_TRUE(read_firefox_bookmarks(many.string(), options()));
}

// Files whose reading would build or sort far more than they hold are refused before SQLite
// computes, sorts or copies it: what is stored is read, and what is built is counted.
TEST_F(FirefoxBookmarks, HostileDatabasesAreRefusedBeforeTheyAreBuilt) {
  struct Case {
    std::string name;
    std::string sql;  // the whole database
    std::string error;
    // The usual floor, unless a case sets a lower one so that a smaller file is enough to pass it.
    std::size_t byte_budget = BookmarkBudgetRule{}.floor_bytes;
  };
  // The sums behind the limits: 40 bookmarks times two copies of 128 KiB are 10 MiB, past the 8
  // MiB floor set for that case. In the last case eight times the file is more than the usual 64
  // MiB floor, so the message says 70 MiB. A default of 100,000 characters is stored once but read
  // by 200 older rows, 20 MB in all, and is refused by the table's definition before a row is
  // read.
  const std::vector<Case> cases = {
      // One 15 MB address listed 50 times: 1.5 GB of answer.
      {"repeated id over a huge address", bench::repeated_bookmark_sql(50, 15'000'000),
       "Failed to query bookmarks: a title or address is longer than 1 MiB"},
      // 20 titles of 4 MB computed as they are read, and sorted.
      {"generated title", bench::generated_title_sql(20, 4'000'000),
       "Failed to prepare query: moz_bookmarks has computed columns"},
      // Rows stored before the column was added each read its default.
      {"outsized default",
       "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR);"
       "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
       " parent INTEGER, position INTEGER);"
       "INSERT INTO moz_places VALUES (1, 'https://a.test/');"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
       " INSERT INTO moz_bookmarks SELECT 100 + i, 1, 1, 3, i FROM n;"
       "ALTER TABLE moz_bookmarks ADD COLUMN title TEXT DEFAULT '" +
           std::string(100'000, 'x') + "';",
       "Failed to prepare query: moz_bookmarks has a column default longer than 64 bytes"},
      {"virtual table",
       "CREATE VIRTUAL TABLE moz_places USING fts4(id, url);"
       "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
       " parent INTEGER, position INTEGER, title LONGVARCHAR);",
       "Failed to prepare query: moz_places is not a stored table"},
      // One address of 128 KiB shared by 40 bookmarks: each bookmark holds it twice.
      {"one place under many bookmarks", bench::shared_place_sql(40, 131072),
       "Failed to query bookmarks: the bookmarks take more than 8 MiB", std::size_t{8} << 20},
      // 2,000 places rows sharing one id under 200 bookmarks: 400,000 joined rows of 4 KiB,
      // from a file of 8.8 MB.
      {"places rows sharing one id",
       "CREATE TABLE moz_places (id INTEGER, url LONGVARCHAR);"
       "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
       " parent INTEGER, position INTEGER, title LONGVARCHAR);"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
       " INSERT INTO moz_places SELECT 1, printf('%.*c', 4096, 'x') FROM n;"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
       " INSERT INTO moz_bookmarks SELECT 100 + i, 1, 1, 3, i, 't' FROM n;",
       "Failed to query bookmarks: the bookmarks take more than 70 MiB"},
  };
  for (const Case& c : cases) {
    const fs::path db = files_.path() / ("hostile" + std::to_string(++made_) + ".sqlite");
    // Runs the statements alone, since these cases create their tables themselves, in forms the
    // normal schema does not have.
    bench::run_places_sql(db, c.sql);
    FirefoxReadOptions limited = options();
    // Replaces the floor and leaves the multiple, so a large file still gets eight times its size.
    limited.byte_budget.floor_bytes = c.byte_budget;
    auto read = read_firefox_bookmarks(db.string(), limited);
    // A result that holds a tree has no error to compare, so the case is reported and the loop
    // goes on to the next one.
    if (read) {
      ADD_FAILURE() << c.name << " was read";
      continue;
    }
    EXPECT_EQ(read.error(), c.error) << c.name;
    expect_no_copy_left();
  }
}

// The reader puts siblings in order itself, as SQLite would order their positions: NULL, numbers
// (integers and reals together), texts, blobs.
TEST_F(FirefoxBookmarks, SiblingsFollowTheirPositionsOfEveryType) {
  const fs::path db = files_.path() / "positions.sqlite";
  // The position column has no declared type, so SQLite stores each value in the type it was
  // given. The titles name the positions, and the rows are inserted out of order, so the order
  // found must come from sorting.
  bench::run_places_sql(
      db,
      "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR);"
      "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
      " parent INTEGER, position, title LONGVARCHAR);"
      "INSERT INTO moz_places VALUES (1, 'https://a.test/');"
      "INSERT INTO moz_bookmarks VALUES (10, 1, 1, 3, 'b', 'text b'), (11, 1, 1, 3, 2.5, '2.5'),"
      " (12, 1, 1, 3, NULL, 'null'), (13, 1, 1, 3, 3, '3'), (14, 1, 1, 3, X'00', 'blob'),"
      " (15, 1, 1, 3, 2, '2'), (16, 1, 1, 3, 'a', 'text a'), (17, 1, 1, 3, -1, '-1');");
  auto read = read_firefox_bookmarks(db.string(), options());
  ASSERT_TRUE(read) << read.error();
  std::vector<std::string> titles;
  for (const auto& child : (*read)[0].folder()->children) titles.push_back(child.bookmark()->title);
  EXPECT_EQ(titles,
            (std::vector<std::string>{"null", "-1", "2", "2.5", "3", "text a", "text b", "blob"}));
}

// An id listed many times is one bookmark, however many rows name it.
TEST_F(FirefoxBookmarks, ABookmarkIdListedManyTimesIsBuiltOnce) {
  const fs::path db = files_.path() / "repeated.sqlite";
  // Fifty rows with one id and a short address. The same statements with a 15 MB address are
  // refused above, so here it is the repetition alone that is tested.
  bench::run_places_sql(db, bench::repeated_bookmark_sql(50, 16));
  auto read = read_firefox_bookmarks(db.string(), options());
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  const auto& toolbar = *(*read)[0].folder();
  EXPECT_EQ(toolbar.count, 1u);
  ASSERT_EQ(toolbar.children.size(), 1u);
  EXPECT_EQ(toolbar.children[0].bookmark()->url, "https://a.test/" + std::string(16, 'x'));
}

TEST_F(FirefoxBookmarks, SeesBookmarksThatAreStillOnlyInTheWriteAheadLog) {
  const fs::path db = files_.path() / "places.sqlite";
  // The writer has to stay open until the read is done: when the last connection closes, SQLite
  // moves the log into the database and deletes it.
  testing::SqliteFile writer(db);
  // Automatic checkpoints are off, so the rows stay in the log and a copy of the main file alone
  // would not have them.
  writer.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  writer.exec(testing::kPlacesSchema);
  writer.exec(
      "INSERT INTO moz_places (id, url) VALUES (1, 'https://wal.test/');"
      "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) VALUES "
      "(10, 1, 1, 3, 0, 'only in the log');");
  // Makes sure that the setup worked; without a log the test would pass and prove nothing.
  ASSERT_TRUE(fs::exists(db.string() + "-wal"));
  auto result = read_firefox_bookmarks(db.string(), options());
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ((*result)[0].folder()->children[0].bookmark()->title, "only in the log");
  expect_no_copy_left();
  // The browser's own files are untouched and still usable.
  writer.exec("INSERT INTO moz_places (id, url) VALUES (2, 'https://after.test/');");
}

TEST_F(FirefoxBookmarks, TheWorkingCopyIsPrivateAndGoesWithItsSideFiles) {
  const fs::path db = files_.path() / "places.sqlite";
  make_places(db, "");
  {
    testing::SqliteFile(db.string() + "-wal");  // any file stands for a log here
  }
  std::error_code ec;
  {
    // The copy lives as long as this object, so the checks on its files have to happen inside the
    // block.
    auto copy = WorkingCopy::make(db, temp_.path());
    ASSERT_TRUE(copy) << copy.error();
    struct stat folder {
    }, file{}, log{};
    // lstat does not follow links, so a link to a suitable folder or file would not pass these
    // checks.
    ASSERT_EQ(::lstat(work_folder().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    // The mask keeps the permission bits and drops the file type. 0700 opens the folder to its
    // owner alone, as 0600 does for the files below.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(copy->path().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(copy->path()), fs::file_size(db));
    ASSERT_EQ(::lstat((copy->path().string() + "-wal").c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 0777, 0600u);
    // Side files SQLite may leave go too.
    { std::ofstream(copy->path().string() + "-shm") << "x"; }
    { std::ofstream(copy->path().string() + "-journal") << "x"; }
  }
  // The end of the block has removed the copy, its log and the two side files written by hand.
  expect_no_copy_left();
}

TEST_F(FirefoxBookmarks, PlantedLinksAreLeftUntouched) {
  const fs::path db = files_.path() / "places.sqlite";
  make_places(db,
              "INSERT INTO moz_places VALUES (1, 'https://a.test/');"
              "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) VALUES "
              "(10, 1, 1, 3, 0, 'A');");
  // Every link below points at this file. Its text is compared at the end, so a write through any
  // of the links would show.
  const fs::path victim = files_.write("victim.txt", "keep me");

  // The shared temporary folder's name for the copy is never used.
  const fs::path shared = temp_.path() / kFirefoxCopyName;
  // A link at the copy's name directly in the temporary root, where a reader without a private
  // folder would write.
  fs::create_symlink(victim, shared);
  // This read must come first: it also creates the private folder in which the next link is
  // planted.
  auto read = read_firefox_bookmarks(db.string(), options());
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(fs::is_symlink(shared));

  // A link at the copy's own name inside the private folder stops the read.
  const fs::path planted = work_folder() / kFirefoxCopyName;
  fs::create_symlink(victim, planted);
  auto refused = read_firefox_bookmarks(db.string(), options());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to copy Firefox DB: ")) << refused.error();
  // The link is neither followed nor deleted; the read gives up and leaves it in place.
  EXPECT_TRUE(fs::is_symlink(planted));
  // Taken away so that the next read can fail only because of the link at the log's name.
  fs::remove(planted);
  fs::create_symlink(victim, work_folder() / (std::string(kFirefoxCopyName) + "-wal"));
  EXPECT_FALSE(read_firefox_bookmarks(db.string(), options()));
  EXPECT_TRUE(fs::is_symlink(work_folder() / (std::string(kFirefoxCopyName) + "-wal")));
  EXPECT_EQ(testing::read_file(victim), "keep me");

  // A private folder that is a link, or that belongs to nobody safe, is not used.
  testing::TempDir other_root;
  // Here the private folder itself is a link to an existing folder, and the read must refuse it
  // instead of working inside the target.
  fs::create_symlink(files_.path(), private_work_folder(other_root.path()));
  auto linked = read_firefox_bookmarks(
      db.string(), FirefoxReadOptions{other_root.path(), std::chrono::seconds(60)});
  ASSERT_FALSE(linked);
  EXPECT_TRUE(linked.error().ends_with("is not a private folder")) << linked.error();
}

TEST_F(FirefoxBookmarks, AWidelyOpenPrivateFolderIsClosedAgain) {
  // The folder is there before the first read, open to everybody. The reader takes it over and
  // narrows it to 0700, where it refuses a link.
  fs::create_directory(work_folder());
  fs::permissions(work_folder(), fs::perms::all);
  auto result = read("");
  ASSERT_TRUE(result) << result.error();
  struct stat folder {};
  ASSERT_EQ(::lstat(work_folder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// Both threads use the same temporary root and so the same name for their copy. The reads have to
// take turns, or one would query or remove the copy of the other.
TEST_F(FirefoxBookmarks, ConcurrentReadsOfTwoDatabasesEachAnswerTheirOwnTree) {
  const fs::path first = files_.path() / "first.sqlite";
  const fs::path second = files_.path() / "second.sqlite";
  // Ids 100 to 3000 make 2,901 bookmarks, all titled after their database, so the count shows a
  // complete tree and the first title shows whose it is.
  auto fill = [](const fs::path& db, const std::string& title) {
    std::string sql = "INSERT INTO moz_places (id, url) VALUES (1, 'https://" + title + ".test/');";
    sql +=
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) "
        "SELECT i, 1, 1, 3, i, '" +
        title + "' FROM n;";
    make_places(db, sql);
  };
  fill(first, "first");
  fill(second, "second");
  std::vector<std::string> failures;
  std::mutex failures_lock;
  // Problems are gathered under a lock and checked once both threads have ended. Ten rounds give
  // the two reads many chances to overlap.
  auto reader = [&](const fs::path& db, const std::string& title) {
    for (int round = 0; round < 10; ++round) {
      auto result = read_firefox_bookmarks(db.string(), options());
      std::string problem;
      if (!result) {
        problem = result.error();
      } else if (result->size() != 1 || (*result)[0].folder()->count != 2901 ||
                 (*result)[0].folder()->children[0].bookmark()->title != title) {
        problem = title + " read another tree";
      }
      if (!problem.empty()) {
        std::lock_guard lock(failures_lock);
        failures.push_back(problem);
      }
    }
  };
  std::thread a(reader, first, "first");
  std::thread b(reader, second, "second");
  a.join();
  b.join();
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
  // This has to wait for both threads, since a read still running would have its copy in the
  // folder.
  expect_no_copy_left();
}

}  // namespace
}  // namespace doroze
