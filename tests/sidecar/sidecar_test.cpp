/*
 * Checks how a document's view state and annotations are stored in a JSON file under a .doroze
 * folder beside it. Tests built on the fixture go through the get_sidecar and save_sidecar
 * commands or call write_sidecar and load_sidecar directly, then look at the files left on disk;
 * the others check the JSON reader and the path rule alone. Loading answers null for whatever it
 * cannot use, while saving reports an error. Much of the code guards one promise: a save that
 * fails leaves the previous sidecar intact.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "helpers/command_harness.hpp"
#include "helpers/faults.hpp"
#include "helpers/temp_dir.hpp"
#include "sidecar/files.hpp"

namespace doroze {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The smallest sidecar these tests save through the command. Its scroll position of 0.25 is exact
// in binary, so it serves as a marker that can be compared after a round trip.
const char* const kViewOnly = R"({"version": 1,
  "view": {"scroll_position": 0.25, "collapsed_keys": ["a.b"], "column_widths": null,
           "sort_column": null, "sort_direction": null},
  "annotations": []})";

// Gives each test a temporary folder and a command harness of its own, so sidecars from one test
// cannot be seen by another.
class SidecarCommands : public ::testing::Test {
 protected:
  testing::Answer get(const std::string& path) {
    return harness_.call("get_sidecar", {{"path", path}});
  }
  testing::Answer save(const std::string& path, const Json& sidecar) {
    return harness_.call("save_sidecar", {{"path", path}, {"sidecar", sidecar}});
  }
  // Builds the expected location without calling sidecar_path, so an error there cannot hide
  // itself. The document's extension is kept: Notes/plan.md gives
  // Notes/.doroze/plan.md.doroze.json, which cannot collide with the sidecar of a plan.csv.
  fs::path sidecar_of(const fs::path& doc) {
    return doc.parent_path() / ".doroze" / (doc.filename().string() + ".doroze.json");
  }

  testing::TempDir dir_;
  testing::CommandHarness harness_;
};

TEST_F(SidecarCommands, SaveWritesThePrettyFileAndGetReadsItBack) {
  const fs::path plan = dir_.write("Notes/plan.md", "# Plan");
  const fs::path other = dir_.write("Notes/other.csv", "a,b");

  EXPECT_EQ(get(plan.string()).value, Json(nullptr));
  EXPECT_FALSE(fs::exists(plan.parent_path() / ".doroze")) << "get never creates anything";

  // What goes in differs from what is written: version 5 becomes 1, the integer scroll position 0
  // becomes 0.0, "zoom" and "theme" disappear, and the absent body, color and cover are written as
  // null.
  Json sidecar = Json::parse(R"({"version": 5,
    "view": {"scroll_position": 0, "collapsed_keys": [], "column_widths": [120, 80],
             "sort_column": 1, "sort_direction": "Desc", "zoom": 3},
    "annotations": [{"id": "n1", "kind": "Note",
                     "anchor": {"start_line": 1, "start_char": 0, "end_line": 1, "end_char": 4,
                                "context": "Plan"},
                     "created": "c", "modified": "m"}],
    "theme": "unknown keys are dropped"})");
  auto saved = save(plan.string(), sidecar);
  ASSERT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(saved.value, Json(nullptr));
  // Compared as text, so the indentation, the order of the keys and the missing final newline are
  // all part of the expectation.
  EXPECT_EQ(testing::read_file(sidecar_of(plan)),
            R"({
  "version": 1,
  "view": {
    "scroll_position": 0.0,
    "collapsed_keys": [],
    "column_widths": [
      120,
      80
    ],
    "sort_column": 1,
    "sort_direction": "Desc"
  },
  "annotations": [
    {
      "id": "n1",
      "kind": "Note",
      "anchor": {
        "start_line": 1,
        "start_char": 0,
        "end_line": 1,
        "end_char": 4,
        "context": "Plan"
      },
      "body": null,
      "color": null,
      "created": "c",
      "modified": "m"
    }
  ],
  "cover": null
})");
  // The dump is compared rather than the value, since 0 and 0.0 are equal as JSON numbers but not
  // as text.
  const auto loaded = get(plan.string());
  EXPECT_EQ(
      loaded.value.dump(),
      R"({"version":1,"view":{"scroll_position":0.0,"collapsed_keys":[],"column_widths":[120,80],"sort_column":1,"sort_direction":"Desc"},"annotations":[{"id":"n1","kind":"Note","anchor":{"start_line":1,"start_char":0,"end_line":1,"end_char":4,"context":"Plan"},"body":null,"color":null,"created":"c","modified":"m"}],"cover":null})");

  // A second document of the folder gets its own file beside the first.
  ASSERT_TRUE(save(other.string(), Json::parse(kViewOnly)).ok);
  EXPECT_TRUE(fs::is_regular_file(sidecar_of(other)));
  EXPECT_EQ(get(other.string()).value["view"]["scroll_position"], 0.25);

  // A renamed document starts without a sidecar; the old file stays.
  const fs::path renamed = plan.parent_path() / "renamed.md";
  // The sidecar is found by the document's name, so a rename outside the program separates the
  // two.
  fs::rename(plan, renamed);
  EXPECT_EQ(get(renamed.string()).value, Json(nullptr));
  EXPECT_TRUE(fs::exists(sidecar_of(plan)));
}

TEST_F(SidecarCommands, PathsThatFailTheChecksAreRefusedWithoutTouchingAnything) {
  const fs::path doc = dir_.write("d/doc.md", "x");
  fs::create_directories(dir_.path() / "d" / "folder.md");
  const std::string base = (dir_.path() / "d").string();
  // The last entry needs its explicit length of 11: 7 characters for /doc.md, the NUL and 3 for
  // .md. Without it the string would end at the NUL and name the valid document.
  const std::string refused[] = {
      "",
      "/",
      "doc.md",                                // relative
      "d/doc.md",                              // relative
      base + "/../d/doc.md",                   // a ".." component
      base + "/./doc.md",                      // a "." component
      base + "\\..\\d/doc.md",                 // ".." between backslashes
      base + "/doc.md/..",                     // ends in ".."
      base + "/missing.md",                    // no such file
      base + "/folder.md",                     // not a regular file
      base + "/doc.md/",                       // a trailing separator: not a file
      base + std::string("/doc.md\0.md", 11),  // a NUL inside
  };
  for (const std::string& path : refused) {
    // Reading does not tell a refused path from a document without a sidecar: both answer null.
    // Only saving gives an error.
    EXPECT_EQ(get(path).value, Json(nullptr)) << path;
    EXPECT_EQ(save(path, Json::parse(kViewOnly)).error(), "Invalid source path") << path;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "d" / ".doroze"));
  EXPECT_FALSE(fs::exists(dir_.path() / ".doroze"));
  // The same document is accepted under its plain absolute path, so the refusals above come from
  // the form of the paths and not from the folder.
  EXPECT_TRUE(save(doc.string(), Json::parse(kViewOnly)).ok);
}

TEST_F(SidecarCommands, LinksAreNeverWrittenThrough) {
  const fs::path doc = dir_.write("d/doc.md", "x");
  const fs::path target = dir_.write("elsewhere/target.json", "precious");
  // The folder is made by hand so that the link can be in place before the first save.
  fs::create_directories(doc.parent_path() / ".doroze");
  fs::create_symlink(target, sidecar_of(doc));

  auto linked_file = save(doc.string(), Json::parse(kViewOnly));
  // A link in place of the file fails as a write error, whereas a linked .doroze folder, further
  // down, makes the whole path invalid.
  EXPECT_THAT(linked_file.error(), StartsWith("Failed to write sidecar: "));
  EXPECT_EQ(testing::read_file(target), "precious");
  EXPECT_TRUE(fs::is_symlink(sidecar_of(doc)));
  EXPECT_EQ(get(doc.string()).value, Json(nullptr));

  // A .doroze folder that is a link to another folder.
  const fs::path doc2 = dir_.write("e/doc.md", "x");
  fs::create_directory_symlink(target.parent_path(), doc2.parent_path() / ".doroze");
  EXPECT_EQ(save(doc2.string(), Json::parse(kViewOnly)).error(), "Invalid source path");
  // This is where the sidecar would have landed had the folder link been followed.
  EXPECT_FALSE(fs::exists(target.parent_path() / "doc.md.doroze.json"));

  // A FIFO in place of the sidecar neither blocks nor is written.
  const fs::path doc3 = dir_.write("f/doc.md", "x");
  fs::create_directories(doc3.parent_path() / ".doroze");
  // Opening a FIFO for reading normally waits for a writer, so a plain open in get would hang the
  // test here.
  ASSERT_EQ(::mkfifo(sidecar_of(doc3).c_str(), 0644), 0);
  EXPECT_EQ(get(doc3.string()).value, Json(nullptr));
  EXPECT_THAT(save(doc3.string(), Json::parse(kViewOnly)).error(),
              StartsWith("Failed to write sidecar: "));
}

// The argument is converted before the path is used. A bad sidecar therefore changes no existing
// file and does not even create the .doroze folder.
TEST_F(SidecarCommands, ARefusedArgumentFailsBeforeAnyFileIsTouched) {
  const fs::path doc = dir_.write("d/doc.md", "x");
  ASSERT_TRUE(save(doc.string(), Json::parse(kViewOnly)).ok);
  const std::string before = testing::read_file(sidecar_of(doc));
  auto missing = save(doc.string(), Json::parse(R"({"version": 1, "view": null})"));
  EXPECT_EQ(missing.error(),
            "invalid args `sidecar` for command `save_sidecar`: missing field `annotations`");
  EXPECT_EQ(testing::read_file(sidecar_of(doc)), before);
  const fs::path fresh = dir_.write("g/new.md", "x");
  // Null is not taken as an empty list: annotations has to be an array.
  EXPECT_FALSE(
      save(fresh.string(), Json::parse(R"({"version":1,"view":null,"annotations":null})")).ok);
  EXPECT_FALSE(fs::exists(fresh.parent_path() / ".doroze"));
}

// One JSON text and the exact message expected for it, or null when the reader must accept it.
struct ReaderCase {
  const char* json;
  const char* error;  // null when accepted
};

TEST(SidecarReader, FieldRules) {
  // An object may leave out view and cover but not version or annotations. The array form takes
  // the fields in order and may omit only the last, so 3 or 4 elements pass while 2 and 5 fail.
  // Integers are held to their width: 255 fits u8 and 256 does not, and 70000 is beyond the u16
  // limit of 65535. A variant may also be written as an object with a null value, like {"Asc":
  // null}.
  const ReaderCase cases[] = {
      {R"([1, null, []])", nullptr},
      {R"([1, null, [], null])", nullptr},
      {R"([1, null, [], null, 5])", "invalid length 5, expected struct Sidecar with 4 elements"},
      {R"([1, null])", "invalid length 2, expected struct Sidecar with 4 elements"},
      {R"({"version": 1, "annotations": []})", nullptr},
      {R"({"version": 255, "annotations": [], "cover": {"color": "#a07840"}})", nullptr},
      {R"({"annotations": []})", "missing field `version`"},
      {R"({"version": 256, "annotations": []})", "invalid value: integer `256`, expected u8"},
      {R"({"version": -1, "annotations": []})", "invalid value: integer `-1`, expected u8"},
      {R"({"version": 1.5, "annotations": []})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"version": null, "annotations": []})", "invalid type: null, expected u8"},
      {R"({"version": 1, "annotations": null})", "invalid type: null, expected a sequence"},
      {R"({"version": 1, "annotations": [], "view": {"scroll_position": 2.5}})",
       "missing field `collapsed_keys`"},
      {R"({"version": 1, "annotations": [], "view": {"scroll_position": -1, "collapsed_keys": []}})",
       nullptr},
      {R"({"version": 1, "annotations": [], "view": {"scroll_position": 0, "collapsed_keys": [],
          "column_widths": [70000]}})",
       "invalid value: integer `70000`, expected u16"},
      {R"({"version": 1, "annotations": [], "view": {"scroll_position": 0, "collapsed_keys": [],
          "sort_column": 3.0}})",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"version": 1, "annotations": [], "view": {"scroll_position": 0, "collapsed_keys": [],
          "sort_direction": "asc"}})",
       "unknown variant `asc`, expected `Asc` or `Desc`"},
      {R"({"version": 1, "annotations": [], "view": {"scroll_position": 0, "collapsed_keys": [],
          "sort_direction": {"Asc": null}}})",
       nullptr},
      {R"({"version": 1, "annotations": [], "view": {"scroll_position": "0", "collapsed_keys": []}})",
       "invalid type: string \"0\", expected f64"},
      {R"({"version": 1, "annotations": [{"id": "a", "kind": "Redline", "anchor":
          [0, 0, 0, 0, "ctx"], "created": "c", "modified": "m"}]})",
       nullptr},
      {R"({"version": 1, "annotations": [{"id": "a", "kind": "Comment", "anchor":
          [0, 0, 0, 0, "ctx"], "created": "c", "modified": "m"}]})",
       "unknown variant `Comment`, expected `Highlight`, `Note`, `Redline` or `Bookmark`"},
      {R"({"version": 1, "annotations": [{"id": "a", "kind": "Note", "anchor":
          {"start_line": 0, "start_char": 0, "end_line": 0, "end_char": 0}, "created": "c",
          "modified": "m"}]})",
       "missing field `context`"},
      {R"("sidecar")", "invalid type: string \"sidecar\", expected struct Sidecar"},
  };
  for (const ReaderCase& c : cases) {
    const auto read = read_json<Sidecar>(Json::parse(c.json));
    if (c.error == nullptr) {
      EXPECT_TRUE(read.ok()) << c.json << "\n" << (read ? "" : read.error());
    } else {
      // Stops the test on an unexpected success, because the next line asks for an error that
      // would not exist.
      ASSERT_FALSE(read.ok()) << c.json;
      EXPECT_EQ(read.error(), c.error) << c.json;
    }
  }
  // Ties the defaults of the struct to the format: a default Sidecar has version 1, no view, no
  // annotations and no cover.
  const auto positional = read_json<Sidecar>(Json::parse("[1, null, []]"));
  EXPECT_EQ(*positional, Sidecar{});
  const auto negative = read_json<Sidecar>(Json::parse(
      R"({"version": 1, "annotations": [], "view": {"scroll_position": -1, "collapsed_keys": []}})"));
  // An integer is accepted for a floating point field and comes out as one: -1 is written as -1.0.
  EXPECT_EQ(to_compact(to_json(*negative)["view"]["scroll_position"]), "-1.0");
}

TEST_F(SidecarCommands, UnreadableFilesLoadAsNoSidecar) {
  const fs::path doc = dir_.write("d/doc.md", "x");
  // Writes the text straight to the sidecar's place, past the checks of a save, and returns what a
  // load makes of it.
  const auto holding = [&](std::string_view text) {
    dir_.write("d/.doroze/doc.md.doroze.json", text);
    return get(doc.string()).value;
  };
  // Covers damage to the text (a byte order mark, nothing at all, a second value after the first,
  // invalid UTF-8) and valid JSON that breaks a field rule. A repeated key is refused rather than
  // letting the last one win, and 1e999 is too large for a double.
  const std::string unreadable[] = {
      std::string("\xEF\xBB\xBF") + R"({"version": 1, "annotations": []})",
      "",
      R"({"version": 1, "annotations": []} {})",
      R"({"version": 1, "annotations": [], "version": 1})",
      R"({"version": 256, "annotations": []})",
      R"({"version": -1, "annotations": []})",
      R"({"version": 1.5, "annotations": []})",
      R"({"version": 1})",
      R"({"version": 1, "annotations": [], "view": {"scroll_position": 0}})",
      "{\"version\": 1, \"annotations\": [], \"cover\": {\"color\": \"\xC3\x28\"}}",
      R"({"version": 1, "annotations": [], "view": {"scroll_position": 1e999, "collapsed_keys": []}})",
  };
  for (const std::string& text : unreadable) EXPECT_EQ(holding(text), Json(nullptr)) << text;

  // White space around the value is fine, and so is an unknown key, which is dropped. The version
  // is returned as the file has it, 5 here, although a save writes 1.
  const Json kept = holding("  \n{\"version\": 5, \"annotations\": [], \"later\": {\"x\": 1}}\n");
  EXPECT_EQ(kept["version"], 5);
  EXPECT_EQ(kept["cover"], Json(nullptr));
  EXPECT_FALSE(kept.contains("later"));
}

// None of these documents is created first. A path directly under the root works, while one
// without a usable file name, such as "/" or one ending in "..", gives no path at all.
TEST(SidecarPath, FolderAndFileName) {
  EXPECT_EQ(sidecar_path("/home/u/Notes/plan.md"),
            fs::path("/home/u/Notes/.doroze/plan.md.doroze.json"));
  EXPECT_EQ(sidecar_path("/plan.md"), fs::path("/.doroze/plan.md.doroze.json"));
  EXPECT_EQ(sidecar_path("/"), std::nullopt);
  EXPECT_EQ(sidecar_path(""), std::nullopt);
  EXPECT_EQ(sidecar_path("/home/.."), std::nullopt);
}

}  // namespace
}  // namespace doroze

namespace doroze {
namespace {

// A sidecar of about `bytes` bytes, its size in one annotation's body.
Sidecar sidecar_of_size(std::size_t bytes, char fill) {
  // The JSON around the body adds some more bytes, so the file is slightly larger than asked for.
  // The fill character tells later which save a loaded sidecar came from.
  Sidecar sidecar;
  Annotation note;
  note.id = "n1";
  note.body = std::string(bytes, fill);
  note.created = note.modified = "2026-01-01T00:00:00Z";
  sidecar.annotations.push_back(std::move(note));
  return sidecar;
}

// A sidecar with a second name elsewhere would write the other file's content, as a symbolic
// link would: both are refused, neither is read.
TEST_F(SidecarCommands, AHardLinkedSidecarIsNeitherReadNorWrittenThrough) {
  const fs::path doc = dir_.write("d/doc.md", "x");
  // This save creates the .doroze folder, in which the hard link then takes the place of the file.
  ASSERT_TRUE(save(doc.string(), Json::parse(kViewOnly)).ok);
  const fs::path target = dir_.write("elsewhere/target.json", "precious");
  fs::remove(sidecar_of(doc));
  fs::create_hard_link(target, sidecar_of(doc));

  EXPECT_EQ(save(doc.string(), Json::parse(kViewOnly)).error(),
            "Failed to write sidecar: the sidecar file is a link");
  EXPECT_EQ(testing::read_file(target), "precious");
  // Still 2, so the save did not swap the link for a file of its own either.
  EXPECT_EQ(fs::hard_link_count(target), 2u);
  // A valid sidecar behind the second name is not read either.
  dir_.write("elsewhere/target.json", kViewOnly);
  EXPECT_EQ(get(doc.string()).value, Json(nullptr));
}

// What can be saved can be read back: one limit for both, and a save over it is an error that
// leaves the saved sidecar as it was.
TEST_F(SidecarCommands, ASidecarOverTheReadLimitIsRefusedWhenSaved) {
  const fs::path doc = dir_.write("d/doc.md", "x");
  ASSERT_TRUE(write_sidecar(doc.string(), sidecar_of_size(1000, 'a')));
  const std::string before = testing::read_file(sidecar_of(doc));

  // 22 << 20 is 23,068,672 bytes, well over the limit of 16 MiB, which is 16,777,216.
  auto big = write_sidecar(doc.string(), sidecar_of_size(22 << 20, 'b'));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "Failed to write sidecar: the sidecar is larger than 16 MiB");
  EXPECT_EQ(testing::read_file(sidecar_of(doc)), before);

  // Just under the limit: saved, and read back whole.
  ASSERT_TRUE(write_sidecar(doc.string(), sidecar_of_size((16 << 20) - 400, 'c')));
  const auto loaded = load_sidecar(doc.string());
  ASSERT_TRUE(loaded);
  // The body is 16,776,816 bytes long, which leaves 400 for the JSON around it, so the file as a
  // whole stays within the limit.
  EXPECT_EQ(loaded->annotations.at(0).body->size(), std::size_t{(16 << 20) - 400});
}

// A sidecar that does not load is the user's data all the same: it is kept aside before the
// save replaces it.
TEST_F(SidecarCommands, ASidecarThatFailsToLoadIsKeptAsideBeforeASave) {
  const fs::path doc = dir_.write("d/doc.md", "x");
  const std::string damaged = R"({"version": 1, "annotations": [{"id": "half)";
  // Cut off inside a string, as a torn write would leave it.
  dir_.write("d/.doroze/doc.md.doroze.json", damaged);
  EXPECT_EQ(get(doc.string()).value, Json(nullptr));
  ASSERT_TRUE(save(doc.string(), Json::parse(kViewOnly)).ok);

  const auto names = testing::file_names_in(doc.parent_path() / ".doroze");
  // One file is the new sidecar, the other the damaged one under a longer name. The indexes below
  // rely on the plain name coming first.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "doc.md.doroze.json");
  EXPECT_TRUE(names[1].starts_with("doc.md.doroze.json.invalid-")) << names[1];
  EXPECT_EQ(testing::read_file(doc.parent_path() / ".doroze" / names[1]), damaged);
  EXPECT_EQ(get(doc.string()).value["view"]["scroll_position"], 0.25);
  // A sidecar that loads is simply replaced.
  ASSERT_TRUE(save(doc.string(), Json::parse(kViewOnly)).ok);
  // Still two files: the second save replaced a readable sidecar and set nothing aside.
  EXPECT_EQ(testing::file_names_in(doc.parent_path() / ".doroze").size(), 2u);
}

// A full disk must not destroy the sidecar: the save fails, the previous one stays readable and
// no partial file is left.
TEST_F(SidecarCommands, AFullDiskLeavesTheSavedSidecarAsItWas) {
  testing::SmallDisk disk(256);
  // Where the small disk cannot be mounted the test is skipped, with the reason, instead of
  // failing.
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path doc = disk.path() / "doc.md";
  // The temporary stream closes at the end of the statement, so the document is on the disk before
  // the save looks for it.
  std::ofstream(doc) << "# doc";
  ASSERT_TRUE(write_sidecar(doc.string(), sidecar_of_size(1000, 'a')));
  const std::string before = testing::read_file(sidecar_of(doc));
  // Filled only after the first save, so that a good sidecar exists when the space runs out.
  disk.fill();

  auto saved = write_sidecar(doc.string(), sidecar_of_size(100'000, 'b'));
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), HasSubstr("No space left on device"));
  EXPECT_EQ(testing::read_file(sidecar_of(doc)), before);
  // The body has its 1000 original characters, so the old sidecar can still be loaded and is not
  // merely present.
  EXPECT_EQ(get(doc.string()).value["annotations"][0]["body"], std::string(1000, 'a'));
  EXPECT_EQ(testing::file_names_in(doc.parent_path() / ".doroze"),
            (std::vector<std::string>{"doc.md.doroze.json"}));
}

// A save killed at any moment leaves the old sidecar or the new one, never an empty or torn
// file; its temporary file is removed by the next save.
TEST_F(SidecarCommands, ASaveKilledAtAnyMomentLeavesAWholeSidecar) {
  // At 4 MiB a save takes long enough for a kill to land in the middle of it.
  const fs::path doc = dir_.write("d/doc.md", "x");
  ASSERT_TRUE(write_sidecar(doc.string(), sidecar_of_size(4 << 20, 'a')));
  const Sidecar next = sidecar_of_size(4 << 20, 'b');
  testing::kill_while_saving(
      16, [&] { (void)write_sidecar(doc.string(), next); },
      [&](int round) {
        const auto loaded = load_sidecar(doc.string());
        ASSERT_TRUE(loaded) << "round " << round;
        // Either letter is right: a kill before the replacement leaves 'a', and once a round has
        // got through, later ones find 'b'. A torn file would not parse, so the load above would
        // already have failed.
        const char kept = loaded->annotations.at(0).body->front();
        EXPECT_TRUE(kept == 'a' || kept == 'b') << "round " << round;
      });
  // An undisturbed save at the end has to clear away what the killed ones left, so that a single
  // file remains.
  ASSERT_TRUE(write_sidecar(doc.string(), sidecar_of_size(10, 'c')));
  EXPECT_EQ(testing::file_names_in(doc.parent_path() / ".doroze"),
            (std::vector<std::string>{"doc.md.doroze.json"}));
}

}  // namespace
}  // namespace doroze
