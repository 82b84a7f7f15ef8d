/*
 * Tests the metadata store, which keeps opening counts, tags and pins per path in one JSON file,
 * both through the app's commands and through its own functions. The fixture puts a store loaded
 * from a temporary file into the command harness; a test calls commands, then compares their
 * answers with the bytes on disk. Loading the same file again stands for a restart, and a second
 * store on it for another window. Later tests bring in a full disk and a killed process to check
 * that a change is saved whole or not at all.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "helpers/command_harness.hpp"
#include "helpers/faults.hpp"
#include "helpers/temp_dir.hpp"
#include "metadata/library.hpp"
#include "metadata/store.hpp"
#include "support/guarded.hpp"
#include "support/time_text.hpp"

namespace doroze {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

class MetadataCommands : public ::testing::Test {
 protected:
  // Replaces the harness's store with one freshly loaded from `file`, dropping what the old one
  // held in memory. Tests call it again to act out a restart or to move to another file.
  void start(const fs::path& file) {
    harness_.managed().meta_store =
        std::make_shared<Guarded<DorozeMetaStore>>(load_metadata_store(file));
  }
  void SetUp() override { start(file()); }

  // The doroze folder does not exist at first: the first save has to make it, or a test that
  // plants a file does.
  fs::path file() const { return dir_.path() / "doroze" / "metadata.json"; }
  testing::Answer call(const std::string& name, Json args = Json::object()) {
    return harness_.call(name, std::move(args));
  }
  // Keeps just the answer's value, so use it where the command is expected to succeed.
  Json recent(std::uint32_t limit) { return call("get_recent_files", {{"limit", limit}}).value; }
  static std::vector<std::string> paths(const Json& entries) {
    std::vector<std::string> out;
    for (const Json& e : entries) out.push_back(e["path"].get<std::string>());
    return out;
  }

  // Declared before the harness and therefore destroyed after it: the folder is still there while
  // the harness shuts down.
  testing::TempDir dir_;
  testing::CommandHarness harness_;
};

TEST_F(MetadataCommands, TogglePinCreatesThenFlipsOneRecord) {
  auto first = call("toggle_pin", {{"path", "/docs/a.md"}});
  ASSERT_TRUE(first.ok) << first.value;
  EXPECT_EQ(first.value, Json(true));
  EXPECT_EQ(call("toggle_pin", {{"path", "/docs/a.md"}}).value, Json(false));
  // Unpinning keeps the record, with no opening counted. The text is compared byte for byte:
  // two-space indent, keys in this order and no newline at the end.
  EXPECT_EQ(testing::read_file(file()),
            "{\n"
            "  \"/docs/a.md\": {\n"
            "    \"last_opened\": null,\n"
            "    \"open_count\": 0,\n"
            "    \"tags\": [],\n"
            "    \"pinned\": false\n"
            "  }\n"
            "}");
  EXPECT_EQ(call("get_pinned_files").value, Json::array());
}

TEST_F(MetadataCommands, OpeningsMakeTheRecentListNewestFirst) {
  // two.csv is opened twice, so it moves ahead of three and has a count of 2, yet appears once in
  // the list.
  for (const char* path : {"/n/one.md", "/n/two.csv", "/n/three", "/n/two.csv"}) {
    ASSERT_EQ(call("record_file_open", {{"path", path}}).value, Json(nullptr));
  }
  // A pin is not an opening: this path must stay out of the recent list and still show up among
  // the pinned files.
  ASSERT_TRUE(call("toggle_pin", {{"path", "/n/pinned-only.md"}}).ok);

  EXPECT_EQ(paths(recent(10)), (std::vector<std::string>{"/n/two.csv", "/n/three", "/n/one.md"}));
  EXPECT_EQ(paths(recent(1)), (std::vector<std::string>{"/n/two.csv"}));
  // A limit of 0 means no entries, not an unlimited list.
  EXPECT_EQ(recent(0), Json::array());

  const Json top = recent(1)[0];
  EXPECT_EQ(top["name"], "two.csv");
  EXPECT_EQ(top["format_id"], "csv");
  EXPECT_EQ(top["open_count"], 2);
  EXPECT_EQ(top["pinned"], false);
  // The fraction may be absent or have three, six or nine digits, as the clock's reading needs,
  // and the zone is written as an offset rather than Z.
  EXPECT_TRUE(std::regex_match(
      top["last_opened"].get<std::string>(),
      std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << top["last_opened"];
  // Position 1 is right after the opening brace, so "path" must be the first key.
  EXPECT_EQ(Json(top).dump().find("\"path\""), 1u) << "keys in declaration order";

  const Json pinned = call("get_pinned_files").value;
  ASSERT_EQ(pinned.size(), 1u);
  EXPECT_EQ(
      pinned[0],
      Json::parse(R"({"path":"/n/pinned-only.md","name":"pinned-only.md","format_id":"markdown",
                            "last_opened":null,"open_count":0,"pinned":true})"));

  // A fresh load of the file sees the same store.
  start(file());
  EXPECT_EQ(paths(recent(10)), (std::vector<std::string>{"/n/two.csv", "/n/three", "/n/one.md"}));
}

TEST_F(MetadataCommands, AFailedSaveAnswersItsErrorAndChangesNothing) {
  // The store's folder cannot be made: a plain file stands where it should be.
  testing::TempDir other;
  // Making a folder below a plain file fails for any user, root included, which removing write
  // permission would not ensure.
  other.write("blocker", "");
  start(other.path() / "blocker" / "doroze" / "metadata.json");

  auto opened = call("record_file_open", {{"path", "/a.md"}});
  EXPECT_FALSE(opened.ok);
  EXPECT_THAT(opened.error(),
              HasSubstr("Failed to create metadata dir: Not a directory (os error 20)"));
  auto pinned = call("toggle_pin", {{"path", "/a.md"}});
  EXPECT_THAT(pinned.error(), HasSubstr("Failed to create metadata dir: "));
  // The failed changes must not linger in memory either, or the lists would show records that the
  // file never got.
  EXPECT_EQ(recent(5), Json::array());
  EXPECT_EQ(call("get_pinned_files").value, Json::array());
}

TEST_F(MetadataCommands, APoisonedLockFailsEveryCommand) {
  auto store = harness_.managed().meta_store;
  // The exception unwinds while the guard is still held, and that marks the store as poisoned.
  // Catching it here lets the test go on and see that later commands answer with the poison error
  // instead of using the data.
  try {
    auto lock = store->lock();
    throw std::runtime_error("task failed");
  } catch (const std::runtime_error&) {
  }
  for (const char* name : {"record_file_open", "toggle_pin", "get_file_metadata"}) {
    EXPECT_EQ(call(name, {{"path", "/x"}}).error(), kPoisonedLock) << name;
  }
  EXPECT_EQ(call("get_recent_files", {{"limit", 3u}}).error(), kPoisonedLock);
  EXPECT_EQ(call("get_pinned_files").error(), kPoisonedLock);
}

// One file content and whether the loader should accept it; `name` labels failures, and one name
// is also looked at by the check itself.
struct LoadCase {
  const char* name;
  const char* text;
  bool loads;
};

// One bad record rejects the whole file: in "record without tags" the sound /a is lost along with
// /b. A missing last_opened or pinned is filled in, but a null pinned is refused. The count must
// fit 32 bits, so 4294967296, one more than the largest, fails.
TEST(MetadataLoad, FileIsReadAllOrNothing) {
  const LoadCase cases[] = {
      {"complete", R"({"/a": {"last_opened": "2026-01-02T03:04:05+00:00", "open_count": 3,
                              "tags": ["x"], "pinned": true, "extra": {"ignored": 1}}})",
       true},
      {"optional fields missing", R"({"/a": {"open_count": 0, "tags": []}})", true},
      {"empty object", "{}", true},
      {"record without tags", R"({"/a": {"open_count": 1, "tags": []}, "/b": {"open_count": 1}})",
       false},
      {"without open_count", R"({"/a": {"tags": []}})", false},
      {"negative count", R"({"/a": {"open_count": -1, "tags": []}})", false},
      {"fractional count", R"({"/a": {"open_count": 1.5, "tags": []}})", false},
      {"count above u32", R"({"/a": {"open_count": 4294967296, "tags": []}})", false},
      {"pinned null", R"({"/a": {"open_count": 1, "tags": [], "pinned": null}})", false},
      {"tag not text", R"({"/a": {"open_count": 1, "tags": [1]}})", false},
      {"key twice", R"({"/a": {"open_count": 1, "open_count": 2, "tags": []}})", false},
      {"text after", R"({} x)", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"not utf-8", "{\"/\xFF\": {\"open_count\": 1, \"tags\": []}}", false},
      {"array", "[]", false},
      {"empty", "", false},
  };
  testing::TempDir dir;
  int n = 0;
  for (const LoadCase& c : cases) {
    const fs::path file = dir.write("metadata-" + std::to_string(n++) + ".json", c.text);
    const DorozeMetaStore store = load_metadata_store(file);
    // An accepted file shows by having records. "empty object" has none even when accepted, so its
    // name satisfies this check and the next one decides.
    EXPECT_EQ(!store.records().empty() || std::string_view(c.name) == "empty object", c.loads)
        << c.name;
    // The flag is what tells a rejected file from an empty one, as both give a store without
    // records.
    EXPECT_EQ(store.keep_aside_before_save(), !c.loads) << c.name;
  }
  const DorozeMetaStore complete = load_metadata_store(dir.write("m.json", cases[0].text));
  const DorozeMeta expected{"2026-01-02T03:04:05+00:00", 3, {"x"}, true};
  // Equality with the four known fields also shows that the unknown key "extra" does no harm.
  EXPECT_EQ(get_meta(complete, "/a"), expected);
  const DorozeMetaStore sparse = load_metadata_store(dir.write("n.json", cases[1].text));
  EXPECT_EQ(get_meta(sparse, "/a"), DorozeMeta{});
  // A missing file is a normal first start, with nothing to keep aside.
  EXPECT_FALSE(load_metadata_store(dir.path() / "missing.json").keep_aside_before_save());
}

TEST_F(MetadataCommands, ADamagedFileIsKeptAsideAndReplacedByTheFirstChange) {
  // Valid JSON, but the record lacks tags, so the loader refuses it.
  const std::string damaged = R"({"/old.md": {"open_count": 4}})";
  fs::create_directories(file().parent_path());
  dir_.write("doroze/metadata.json", damaged);
  start(file());
  // Loading and reading must work on an empty store; it is the change below that moves the old
  // file away.
  EXPECT_EQ(recent(5), Json::array());
  ASSERT_TRUE(call("record_file_open", {{"path", "/new.md"}}).ok);

  const Json saved = Json::parse(testing::read_file(file()));
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved.contains("/new.md"));
  // Exactly one copy is expected, with the damaged text unchanged, so the user's data can still be
  // recovered by hand.
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    if (entry.path().filename().string().starts_with("metadata.json.invalid-")) {
      ++aside;
      EXPECT_EQ(testing::read_file(entry.path()), damaged);
    }
  }
  EXPECT_EQ(aside, 1);
}

// Size and times come from the file system, count and last opening from the store. A path found in
// neither still gets a full answer with zeros, nulls and empty lists, not an error.
TEST_F(MetadataCommands, FileMetadataJoinsTheFileSystemWithTheRecord) {
  const fs::path doc = dir_.write("notes.md", "hello");
  ASSERT_TRUE(call("record_file_open", {{"path", doc.string()}}).ok);
  // The first entry leaves the access time alone. The second is -31,536,000 seconds, the start of
  // 1969, which the command must report as the epoch itself.
  struct timespec times[2] = {{0, UTIME_OMIT}, {-86400 * 365, 0}};  // modified in 1969
  ASSERT_EQ(::utimensat(AT_FDCWD, doc.c_str(), times, 0), 0);

  const Json facts = call("get_file_metadata", {{"path", doc.string()}}).value;
  EXPECT_EQ(facts["size_bytes"], 5);
  EXPECT_EQ(facts["modified"], "1970-01-01T00:00:00+00:00");
  // Not every file system records a creation time, so null is accepted as well.
  EXPECT_TRUE(facts["created"].is_null() ||
              facts["created"].get<std::string>().ends_with("+00:00"));
  EXPECT_EQ(facts["system_tags"], Json::array());
  EXPECT_EQ(facts["open_count"], 1);
  EXPECT_TRUE(facts["last_opened"].is_string());
  EXPECT_EQ(facts["doroze_tags"], Json::array());

  const Json missing = call("get_file_metadata", {{"path", "/no/such/file.md"}}).value;
  EXPECT_EQ(missing, Json::parse(R"({"size_bytes":0,"created":null,"modified":null,
      "system_tags":[],"last_opened":null,"open_count":0,"doroze_tags":[]})"));
}

// The size is reported in 32 bits. 5,000,000,000 must stop at 4,294,967,295; cut down to its low
// 32 bits it would read 705,032,704, a believable but wrong size.
TEST_F(MetadataCommands, SizesOfFourGibibytesAndMoreSaturate) {
  const fs::path big = dir_.path() / "big.txt";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 5'000'000'000LL), 0);  // sparse: takes no disk
    ::close(fd);
  }
  EXPECT_EQ(call("get_file_metadata", {{"path", big.string()}}).value["size_bytes"],
            4'294'967'295u);
}

// The fraction grows in groups of three digits: half a second gives .500, 123,456,000 ns gives
// .123456, and a single nanosecond needs all nine. Zero nanoseconds drop the point too. The second
// case falls on the leap day of 2000, a century year that has one.
TEST(MetadataFormat, MomentsAreRfc3339WithTheFewestExactFractionDigits) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanos;
    const char* text;
  } cases[] = {
      {0, 0, "1970-01-01T00:00:00+00:00"},
      {951782400, 500000000, "2000-02-29T00:00:00.500+00:00"},
      {1797302569, 123456000, "2026-12-15T02:42:49.123456+00:00"},
      {1797302569, 1, "2026-12-15T02:42:49.000000001+00:00"},
      {4102444799, 999999999, "2099-12-31T23:59:59.999999999+00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rfc3339_utc(c.seconds, c.nanos, UtcZone::NumericOffset), c.text);
  }
}

// Both kinds of slash separate folders, so Windows paths work on this platform too. The extension
// is matched without regard to case, as README.MD shows, and a path without a known extension,
// such as server.log or notes, has no format.
TEST(MetadataFormat, LibraryNamesAndFormatIds) {
  struct Case {
    const char* path;
    const char* name;
    const char* format;  // null for none
  } cases[] = {
      {"C:\\Notes\\report.md", "report.md", "markdown"},
      {"C:/Notes/report.md", "report.md", "markdown"},
      {"/home/u/README.MD", "README.MD", "markdown"},
      {"/home/u/server.log", "server.log", nullptr},
      {"/home/u/notes.mdown", "notes.mdown", nullptr},
      {"/home/u/notes", "notes", nullptr},
      {"plain", "plain", nullptr},
      {"/s/app.Swift", "app.Swift", "code"},
      {"/s/data.tsv", "data.tsv", "csv"},
      {"/s/setup.cfg", "setup.cfg", "ini"},
      {"/s/film.fountain", "film.fountain", "fountain"},
      {"/s/a.text", "a.text", "plaintext"},
      {"/s/c.yml", "c.yml", "yaml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_leaf_name(c.path), c.name) << c.path;
    const auto id = format_id_from_extension(c.path);
    // The same placeholder stands in on both sides, so a missing id compares equal to a null in
    // the table.
    EXPECT_EQ(id.value_or("<none>"), c.format ? c.format : "<none>") << c.path;
  }
}

TEST(MetadataFormat, TheFileIsWrittenAsTheJsonLibraryPrettyPrintsIt) {
  // The key gathers what an encoder may get wrong: quotes, a backslash, a newline, a control byte,
  // DEL, which JSON does not require to be escaped, and a letter outside ASCII. The second record
  // covers the defaults.
  DorozeMetaStore::Records records;
  records["/a \"quoted\"\\path\n\x01\x7f/é.md"] = {
      "2026-01-01T00:00:00+00:00", 7, {"t1", "ü"}, true};
  records["/b.md"] = {};
  Json expected = Json::object();
  for (const auto& [path, meta] : records) {
    // The keys are added in the order the file uses, because the comparison is on text.
    expected[path] = {{"last_opened", meta.last_opened ? Json(*meta.last_opened) : Json(nullptr)},
                      {"open_count", meta.open_count},
                      {"tags", meta.tags},
                      {"pinned", meta.pinned}};
  }
  EXPECT_EQ(serialize_metadata(records), to_pretty(expected));
  EXPECT_EQ(serialize_metadata({}), "{}");
}

}  // namespace
}  // namespace doroze

namespace doroze {
namespace {

// Builds `count` records with distinct paths; the number is padded to six digits, as in
// note-000042.md. A large count makes the file big and its saving slow.
DorozeMetaStore::Records many_records(int count) {
  DorozeMetaStore::Records records;
  for (int i = 0; i < count; ++i) {
    records[fmt::format("/library/notes/note-{:06}.md", i)] =
        DorozeMeta{"2026-01-01T00:00:00Z", 1, {}, false};
  }
  return records;
}

// Two windows of the program share the file: each change is made to what the file holds now,
// so neither overwrites what the other recorded, and each then knows both.
TEST_F(MetadataCommands, TwoStoresOfOneFileKeepEachOthersChanges) {
  // Loaded before the first change, so this store starts out knowing nothing of /a.md.
  auto other = load_metadata_store(file());
  ASSERT_TRUE(call("record_file_open", {{"path", "/a.md"}}).ok);
  ASSERT_TRUE(record_open(other, "/b.md"));
  // The pin is applied to the record the other store wrote: the count stays 1 instead of starting
  // again at 0.
  ASSERT_TRUE(toggle_pinned(other, "/a.md"));
  ASSERT_TRUE(call("record_file_open", {{"path", "/c.md"}}).ok);

  const Json saved = Json::parse(testing::read_file(file()));
  EXPECT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved["/a.md"]["pinned"], true);
  EXPECT_EQ(saved["/a.md"]["open_count"], 1);
  EXPECT_EQ(paths(recent(5)), (std::vector<std::string>{"/c.md", "/b.md", "/a.md"}));
  // `other` made its last change before /c.md was recorded, so it still holds two records; a store
  // catches up when it makes a change, not while idle.
  EXPECT_EQ(other.records().size(), 2u);
}

// A full disk fails the change with the save's error; the file and the memory stay as they were.
TEST_F(MetadataCommands, AFullDiskFailsTheChangeAndKeepsTheFile) {
  testing::SmallDisk disk(256);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path on_disk = disk.path() / "doroze" / "metadata.json";
  start(on_disk);
  // Saved while there is still room, so that there is a whole file to lose when the disk is full.
  ASSERT_TRUE(call("record_file_open", {{"path", "/kept.md"}}).ok);
  const std::string before = testing::read_file(on_disk);
  disk.fill();

  auto opened = call("record_file_open", {{"path", "/new.md"}});
  EXPECT_FALSE(opened.ok);
  EXPECT_THAT(opened.error(), HasSubstr("Failed to write metadata: No space left on device"));
  EXPECT_EQ(testing::read_file(on_disk), before);
  EXPECT_EQ(paths(recent(5)), (std::vector<std::string>{"/kept.md"}));
  // The failed save must clear away its temporary file as well; the lock file is meant to stay.
  EXPECT_EQ(testing::file_names_in(on_disk.parent_path()),
            (std::vector<std::string>{"metadata.json", "metadata.json.lock"}));
}

// A process killed while it saves leaves the whole previous file or the whole new one; the
// temporary file it leaves is removed by the next save.
TEST(MetadataStoreFaults, ASaveKilledAtAnyMomentLeavesAWholeFile) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "metadata.json";
  // With 20,000 records a save takes long enough for a kill to land in the middle of it.
  DorozeMetaStore store(file, many_records(20'000), false);
  // The first save runs to its end, so even the earliest kill has a whole previous file behind it.
  ASSERT_TRUE(save_metadata_store(store));
  // The saves happen in the child's own memory, so `store` here does not learn of them; the file
  // is what the two processes share.
  testing::kill_while_saving(
      16, [&] { (void)record_open(store, "/library/opened.md"); },
      [&](int round) {
        auto records = read_json_text<DorozeMetaStore::Records>(testing::read_file(file));
        ASSERT_TRUE(records) << "round " << round << ": " << records.error();
        // 20,000 records if no save of the opened path got through yet, 20,001 once one has.
        EXPECT_GE(records->size(), 20'000u) << "round " << round;
      });
  // Taken before the last save, for the failure message alone: how many files a kill leaves
  // depends on its moment, so the number is not checked.
  const auto left = testing::file_names_in(dir.path());
  ASSERT_TRUE(record_open(store, "/library/once-more.md"));
  EXPECT_EQ(testing::file_names_in(dir.path()),
            (std::vector<std::string>{"metadata.json", "metadata.json.lock"}))
      << "before the last save: " << left.size() << " files";
}

}  // namespace
}  // namespace doroze
