/*
 * Pins down the JSON form of the bookmark types and the search for browsers' bookmark files under
 * a home folder. The JSON cases build values in memory and compare the written form whole, so a
 * changed key order in a node fails just as a changed value does. The search cases lay out files
 * in a temporary folder, hand find_browsers_in a home there and compare what it returns. Those
 * files are empty or hold only {}, so a browser has to be found by its path, not by what the file
 * contains.
 */
#include "bookmarks/model.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bookmarks/detect.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

// Leaves the date unset, which the JSON test below expects to be written as null.
Bookmark mark(std::string title) {
  return Bookmark{std::move(title), "https://x.test/", std::nullopt};
}

TEST(BrowserKindName, ReadsExactlyTheEightNames) {
  for (const BrowserKind kind : kAllBrowserKinds) {
    auto read = read_json<BrowserKind>(Json(std::string(enum_name(kind))));
    ASSERT_TRUE(read) << enum_name(kind);
    EXPECT_EQ(*read, kind);
    EXPECT_EQ(to_json(kind), Json(std::string(enum_name(kind))));
  }
  // Case, a trailing space and an unlisted name each lead to refusal, and so does 0: a kind cannot
  // be given by its number.
  for (const Json& refused : {Json("chrome"), Json("CHROME"), Json("Chrome "), Json(""),
                              Json("Chromium"), Json(0), Json(nullptr), Json::array()}) {
    EXPECT_FALSE(read_json<BrowserKind>(refused)) << refused.dump();
  }
  EXPECT_EQ(read_json<BrowserKind>(Json("chrome")).error(),
            "unknown variant \"chrome\", expected one of `Chrome`, `Safari`, `Firefox`, `Opera`, "
            "`Arc`, `Brave`, `Edge`, `Vivaldi`");
}

TEST(BookmarkModel, FoldersCountBookmarksAtEveryDepthAndWriteTheirKeysInOrder) {
  // outer holds a directly and b and c through inner, so 1 + 2 + 0 = 3; the folders themselves add
  // nothing. Putting outer beside d then gives 3 + 1 = 4.
  BookmarkNode inner = make_folder("inner", {BookmarkNode{mark("b")}, BookmarkNode{mark("c")}});
  BookmarkNode empty = make_folder("empty", {});
  BookmarkNode outer = make_folder("outer", {BookmarkNode{mark("a")}, inner, empty});
  EXPECT_EQ(outer.folder()->count, 3u);
  EXPECT_EQ(empty.folder()->count, 0u);
  EXPECT_EQ(make_folder("top", {outer, BookmarkNode{mark("d")}}).folder()->count, 4u);

  Bookmark dated{"t", "u", "2020-01-01T00:00:00Z"};
  EXPECT_EQ(to_compact(to_json(
                std::vector<BookmarkNode>{empty, BookmarkNode{mark("a")}, BookmarkNode{dated}})),
            R"([{"type":"Folder","name":"empty","children":[],"count":0},)"
            R"({"type":"Bookmark","title":"a","url":"https://x.test/","added":null},)"
            R"({"type":"Bookmark","title":"t","url":"u","added":"2020-01-01T00:00:00Z"}])");
  EXPECT_EQ(to_compact(to_json(DetectedBrowser{BrowserKind::Edge, "Microsoft Edge", "/p", true})),
            R"({"kind":"Edge","name":"Microsoft Edge","bookmark_path":"/p","enabled":true})");
}

TEST(FindBrowsers, ReportsWhatExistsInTheFixedOrder) {
  testing::TempDir home;
  const fs::path support = home.path() / "Library" / "Application Support";
  // With no Library folder at all the search gives an empty list, not an error.
  EXPECT_TRUE(find_browsers_in(home.path()).empty());

  home.write("Library/Application Support/Microsoft Edge/Default/Bookmarks", "{}");
  // A folder at a bookmark file's place counts as well.
  fs::create_directories(support / "Google/Chrome/Default/Bookmarks");
  // Vivaldi's profile folder exists here but its Bookmarks file does not, so it must be missing
  // from the four results.
  home.write("Library/Application Support/Vivaldi/Default/not-bookmarks", "{}");
  // Profiles: a plain file and a profile without a database are passed over.
  home.write("Library/Application Support/Firefox/Profiles/stray.txt", "");
  fs::create_directories(support / "Firefox/Profiles/empty.default");
  home.write("Library/Application Support/Firefox/Profiles/abc.default/places.sqlite", "");
  home.write("Library/Safari/Bookmarks.plist", "");

  const auto found = find_browsers_in(home.path());
  // Must stop the test on a mismatch: the loop below indexes expected by found's size, and a fifth
  // result would read past its end.
  ASSERT_EQ(found.size(), 4u);
  // Edge was created before Chrome and Firefox before Safari, so this order can't come from the
  // order of creation.
  const std::vector<std::pair<BrowserKind, std::string>> expected = {
      {BrowserKind::Chrome, "Google Chrome"},
      {BrowserKind::Edge, "Microsoft Edge"},
      {BrowserKind::Safari, "Safari"},
      {BrowserKind::Firefox, "Firefox"}};
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].kind, expected[i].first);
    EXPECT_EQ(found[i].name, expected[i].second);
    EXPECT_TRUE(found[i].enabled);
  }
  EXPECT_EQ(found[0].bookmark_path, (support / "Google/Chrome/Default/Bookmarks").string());
  EXPECT_EQ(found[3].bookmark_path,
            (support / "Firefox/Profiles/abc.default/places.sqlite").string());
}

TEST(FindBrowsers, TakesOnlyTheFirstFirefoxProfileTheListingYields) {
  testing::TempDir home;
  const fs::path profiles = home.path() / "Library/Application Support/Firefox/Profiles";
  home.write("Library/Application Support/Firefox/Profiles/one/places.sqlite", "");
  home.write("Library/Application Support/Firefox/Profiles/two/places.sqlite", "");
  // The order of a directory listing is unspecified, so the expected profile is read from a
  // listing of the same unchanged folder instead of being assumed to be "one".
  const fs::path first = fs::directory_iterator(profiles)->path() / "places.sqlite";
  const auto found = find_browsers_in(home.path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].bookmark_path, first.string());
}

// A bookmark file whose path is not UTF-8 could reach the page only as another path (its bad
// bytes replaced), which the page would then import: it is left out, and a Firefox profile so
// named is passed over for the next.
TEST(FindBrowsers, LeavesOutAPathThatIsNotUtf8) {
  testing::TempDir dir;
  // The byte 0xFF never occurs in UTF-8, so a bad home folder spoils each path below it, even
  // Safari's otherwise plain one.
  const fs::path home = dir.path() / "h\xff";
  fs::create_directories(home / "Library/Safari");
  { std::ofstream(home / "Library/Safari/Bookmarks.plist") << ""; }
  EXPECT_TRUE(find_browsers_in(home).empty());

  const fs::path profiles = dir.path() / "Library/Application Support/Firefox/Profiles";
  fs::create_directories(profiles / "bad\xfe");
  fs::create_directories(profiles / "good");
  { std::ofstream(profiles / "bad\xfe/places.sqlite") << ""; }
  { std::ofstream(profiles / "good/places.sqlite") << ""; }
  // Either profile may be listed first; the result has to be "good" in both cases.
  const auto found = find_browsers_in(dir.path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].bookmark_path, (profiles / "good/places.sqlite").string());
}

}  // namespace
}  // namespace doroze
