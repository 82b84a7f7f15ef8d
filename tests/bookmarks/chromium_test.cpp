/*
 * Checks how a Chromium bookmarks file becomes a tree of folders and bookmarks, and with which
 * text a read fails. The tests write JSON into a temporary folder and read it through
 * read_bookmarks, which picks the reader by browser kind, or straight through
 * read_chromium_bookmarks. Nodes that are not understood are left out without failing the read,
 * while a broken file, a missing "roots" key or a tree past the byte budget fails it as a whole.
 * Error texts give a place or a limit and must not repeat the file's content.
 */
#include "bookmarks/parsers/chromium.hpp"

#include <gtest/gtest.h>

#include "bookmarks/parsers/read.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

// Gives depth opening brackets followed by as many closing ones: nested(2) is "[[]]".
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ChromiumBookmarks, ReadsTheRootsByTheirFixedNames) {
  testing::TempDir dir;
  // The odd entries each test one rule. "synced" stands first but must come out after the bar,
  // "Own name" must give way to the fixed name, and "other" without a type and the unknown "extra"
  // must vanish. The node whose type is 3 goes together with the bookmark inside it.
  const auto file = dir.write("Bookmarks", R"({
    "checksum": "x", "version": 1,
    "roots": {
      "synced": {"type": "folder", "name": "Mobile", "children": []},
      "bookmark_bar": {"type": "folder", "name": "Own name", "children": [
        {"type": "url", "name": "Example", "url": "https://example.test/", "date_added": "13300000000000000"},
        {"type": "folder", "name": "Sub", "children": [
          {"type": "url", "name": "No url"},
          {"name": "no type", "type": 3, "children": [{"type": "url", "url": "lost"}]},
          {"type": "separator", "name": "unknown"},
          {"type": "url", "name": "N", "url": "n", "date_added": 5}
        ]},
        {"type": "folder", "name": "No children member"}
      ]},
      "other": {"name": "other without type"},
      "extra": {"type": "folder", "children": []}
    }
  }
  )");
  auto read = read_bookmarks(BrowserKind::Chrome, file.string());
  ASSERT_TRUE(read) << read.error();
  // Counts take in bookmarks at all depths but no folders: the bar has "Example" and the two in
  // "Sub", so 3. The date is in microseconds since 1601: 13300000000 s less the 11644473600 s up
  // to 1970 leaves 1655526400, which is 2022-06-18T04:26:40Z. A date given as a number, such as 5,
  // gives null.
  EXPECT_EQ(
      to_compact(to_json(*read)),
      R"([{"type":"Folder","name":"Bookmarks Bar","children":[)"
      R"({"type":"Bookmark","title":"Example","url":"https://example.test/","added":"2022-06-18T04:26:40Z"},)"
      R"({"type":"Folder","name":"Sub","children":[)"
      R"({"type":"Bookmark","title":"No url","url":"","added":null},)"
      R"({"type":"Bookmark","title":"N","url":"n","added":null}],"count":2},)"
      R"({"type":"Folder","name":"No children member","children":[],"count":0}],"count":3},)"
      R"({"type":"Folder","name":"Mobile Bookmarks","children":[],"count":0}])");
}

TEST(ChromiumBookmarks, RootsWithoutTheKnownMembersGiveAnEmptyList) {
  testing::TempDir dir;
  // A "roots" member of the wrong type counts as empty; the read fails only when the key itself is
  // absent, as the failure cases below show.
  for (const char* text : {R"({"roots": {}})", R"({"roots": 7})", R"({"roots": []})"}) {
    auto read = read_chromium_bookmarks(dir.write("B", text).string());
    ASSERT_TRUE(read) << text;
    EXPECT_TRUE(read->empty()) << text;
  }
  auto only_other = read_chromium_bookmarks(
      dir.write("B", R"({"roots": {"other": {"type": "folder", "name": "x"}}})").string());
  ASSERT_TRUE(only_other);
  ASSERT_EQ(only_other->size(), 1u);
  EXPECT_EQ((*only_other)[0].folder()->name, "Other Bookmarks");
}

TEST(ChromiumBookmarks, DateAddedConvertsWithTruncationAndKeepsWhatDoesNotConvert) {
  // The offset to 1970 is taken off in microseconds before the division, which cuts toward zero.
  // So 11644473599999999 is -1 microsecond and gives 1970 exactly, and 11644473598000001 is
  // -1999999 and gives one second before it. Text that is no whole number or does not fit 64 bits
  // comes back as it was, while a JSON number or null gives no date.
  const std::vector<std::pair<Json, std::optional<std::string>>> cases = {
      {Json("0"), "1601-01-01T00:00:00Z"},
      {Json("11644473599999999"), "1970-01-01T00:00:00Z"},
      {Json("11644473600000000"), "1970-01-01T00:00:00Z"},
      {Json("11644473598000001"), "1969-12-31T23:59:59Z"},
      {Json("+11644473601000000"), "1970-01-01T00:00:01Z"},
      {Json("-1000000"), "1600-12-31T23:59:59Z"},
      // Wraps around instead of overflowing, then lands outside the formattable years.
      {Json("-9223372036854775808"), "-9223372036854775808"},
      {Json("265046774400000000"), "+10000-01-01T00:00:00Z"},
      {Json("9223372036854775807"), "9223372036854775807"},
      {Json("9223372036854775808"), "9223372036854775808"},
      {Json(""), ""},
      {Json("abc"), "abc"},
      {Json(" 1"), " 1"},
      {Json("+-1"), "+-1"},
      {Json("1e3"), "1e3"},
      {Json(13300000000000000), std::nullopt},
      {Json(nullptr), std::nullopt},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(chromium_added(&raw), expected) << raw.dump();
  }
  // A null pointer stands for a node without the member.
  EXPECT_EQ(chromium_added(nullptr), std::nullopt);
}

TEST(ChromiumBookmarks, FailuresNameTheirStepAndNeverQuoteTheFile) {
  testing::TempDir dir;
  struct Case {
    std::string content;
    std::string expected;
  };
  // SECRET marks content that must not reach a message. Columns count from 1 and the UTF-8 index
  // from 0: in the first text the S is character 11, and in the fifth the bad byte follows 17
  // others. The object around nested(128) makes 129 levels, so the read stops at the last opening
  // bracket, 10 + 128 = column 138.
  const std::vector<Case> cases = {
      {R"({"roots": SECRET})", "Failed to parse JSON: syntax error at line 1 column 11"},
      {"{\"roots\": {}}\n x SECRET", "Failed to parse JSON: syntax error at line 2 column 2"},
      {"\xEF\xBB\xBF{\"roots\": {}}", "Failed to parse JSON: expected value at line 1 column 1"},
      {"{\"roots\": {}} // SECRET", "Failed to parse JSON: syntax error at line 1 column 15"},
      {"{\"roots\": \"SECRET\xff\"}",
       "Failed to read bookmarks: stream did not contain valid UTF-8 (invalid utf-8 sequence of 1 "
       "bytes from index 17)"},
      {R"({"roots": {}, "n": 1e999999})", "Failed to parse JSON: number out of range"},
      {R"({"other": {}})", "No 'roots' key in bookmarks file"},
      {R"([1, 2])", "No 'roots' key in bookmarks file"},
      {"{\"roots\": " + nested(128) + "}",
       "Failed to parse JSON: recursion limit exceeded at line 1 column 138"},
      {"<?xml version=\"1.0\"?><plist><dict/></plist>",
       "Failed to parse JSON: syntax error at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto read = read_chromium_bookmarks(dir.write("B", c.content).string());
    ASSERT_FALSE(read) << c.content;
    EXPECT_EQ(read.error(), c.expected);
    EXPECT_EQ(read.error().find("SECRET"), std::string::npos);
  }
  // 128 levels in all are still read.
  EXPECT_TRUE(read_chromium_bookmarks(dir.write("B", "{\"roots\": " + nested(127) + "}").string()));
  EXPECT_TRUE(read_chromium_bookmarks(dir.write("B", "{\"roots\": {}} \t\r\n").string()));
}

TEST(ChromiumBookmarks, MissingPathsAndFoldersFailWithTheirTexts) {
  testing::TempDir dir;
  const std::string missing = (dir.path() / "nothing here").string();
  // A missing file gives the same text for every kind, whichever reader the kind leads to.
  for (const BrowserKind kind : kAllBrowserKinds) {
    auto read = read_bookmarks(kind, missing);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Bookmark file not found: " + missing);
  }
  // The file up to the NUL exists. A path cut there, as C functions cut it, would open that file,
  // so the whole string must be refused.
  const std::string with_nul =
      dir.write("B", "{\"roots\": {}}").string() + std::string(1, '\0') + "x";
  auto nul = read_bookmarks(BrowserKind::Chrome, with_nul);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "Bookmark file not found: " + with_nul);
  auto folder = read_bookmarks(BrowserKind::Vivaldi, dir.path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to read bookmarks: Is a directory (os error 21)");
}

// A file of many small nodes builds a tree many times its size (13 times this 15 MB one): the
// parsed file is held to the bookmark budget, eight times the file, and past it the read fails
// instead of exhausting memory.
TEST(ChromiumBookmarks, AFileBuildingMoreThanTheBudgetIsRefused) {
  testing::TempDir dir;
  std::string text = R"({"roots": {"bookmark_bar": {"type": "folder", "children": [)";
  // Each entry is 15 bytes, so the text is about 15,000,000 bytes and its budget eight times that,
  // 120,000,000 bytes or 114 MiB.
  for (int i = 0; i < 1'000'000; ++i) text += R"({"type":"url"},)";
  // The last entry has no comma after it, which keeps the JSON valid: the refusal comes from the
  // size alone.
  text += R"({"type":"url"}]}}})";
  auto read = read_bookmarks(BrowserKind::Chrome, dir.write("Bookmarks", text).string());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Failed to parse JSON: the bookmarks take more than 114 MiB");

  // A small file is read within the floor.
  const auto small = dir.write("Small", R"({"roots": {"other": {"type": "folder", "children": [)"
                                        R"({"type":"url","url":"https://a.test/"},)"
                                        R"({"type":"url","url":"https://b.test/"}]}}})");
  EXPECT_TRUE(read_chromium_bookmarks(small.string()));
}

}  // namespace
}  // namespace doroze
