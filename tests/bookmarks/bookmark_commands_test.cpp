// The two commands end to end, through the real dispatcher in doroze-invoke.
#include <gtest/gtest.h>

#include <filesystem>

#include "bookmarks/places_db.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

const std::string kInvoke = std::string(DOROZE_BINARY_DIR) + "/doroze-invoke";

// Single quotes let the double quotes of the JSON pass through the shell unchanged. The text
// itself must not hold a single quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// env stands in front of the program, so it can be assignments such as HOME='...' or a whole
// prefix such as env -u HOME.
testing::CommandOutput invoke(const std::string& env, const std::string& command,
                              const std::string& args) {
  return testing::run_command(env + " " + kInvoke + " " + command + " " + quoted(args));
}

TEST(BookmarkCommands, DetectBrowsersListsWhatIsUnderTheHomeFolder) {
  testing::TempDir home;
  const auto chrome =
      home.write("Library/Application Support/Google/Chrome/Default/Bookmarks", "{}");
  const auto firefox =
      home.write("Library/Application Support/Firefox/Profiles/x.default/places.sqlite", "");
  // HOME leads the search into the temporary folder, so browsers installed on the machine do not
  // show up. The member the command does not know must not make it fail.
  auto r = invoke("HOME=" + quoted(home.path().string()), "detect_browsers", "{\"ignored\": 1}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"([{"kind":"Chrome","name":"Google Chrome","bookmark_path":")" +
                       chrome.string() +
                       R"(","enabled":true},{"kind":"Firefox","name":"Firefox","bookmark_path":")" +
                       firefox.string() + "\",\"enabled\":true}]\n");

  // Without a home folder there is nowhere to look, which is an empty list and status 0, not an
  // error.
  auto no_home = invoke("env -u HOME", "detect_browsers", "{}");
  ASSERT_EQ(no_home.status, 0) << no_home.err;
  EXPECT_EQ(no_home.out, "[]\n");
}

TEST(BookmarkCommands, GetBookmarksReadsTheFileWithTheKindsReader) {
  testing::TempDir dir;
  const std::string env =
      "HOME=" + quoted(dir.path().string()) + " TMPDIR=" + quoted(dir.path().string());
  const auto chrome = dir.write(
      "Bookmarks",
      R"({"roots": {"other": {"type": "folder", "children": [{"type": "url", "name": "A", "url": "https://a.test/", "date_added": "0"}]}}})");
  // Brave is read with the same reader as Chrome. Its date_added of "0" is the start of the count,
  // 1601-01-01.
  auto read =
      invoke(env, "get_bookmarks", R"({"kind": "Brave", "path": ")" + chrome.string() + "\"}");
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(
      read.out,
      R"([{"type":"Folder","name":"Other Bookmarks","children":[{"type":"Bookmark","title":"A","url":"https://a.test/","added":"1601-01-01T00:00:00Z"}],"count":1}])"
      "\n");

  const fs::path places = dir.path() / "places.sqlite";
  // The bookmark points at place 1 through fk, and its parent 6 is the folder shown as "Mobile
  // Bookmarks".
  testing::make_places(places,
                       "INSERT INTO moz_places VALUES (1, 'https://f.test/');"
                       "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) VALUES "
                       "(10, 1, 1, 6, 0, 'F');");
  auto firefox =
      invoke(env, "get_bookmarks", R"({"kind": "Firefox", "path": ")" + places.string() + "\"}");
  ASSERT_EQ(firefox.status, 0) << firefox.err;
  EXPECT_EQ(
      firefox.out,
      R"([{"type":"Folder","name":"Mobile Bookmarks","children":[{"type":"Bookmark","title":"F","url":"https://f.test/","added":null}],"count":1}])"
      "\n");

  const std::string missing = (dir.path() / "none").string();
  // The kind is a valid one here, so the path is what fails, and the message repeats it in full.
  auto not_found =
      invoke(env, "get_bookmarks", R"({"kind": "Safari", "path": ")" + missing + "\"}");
  EXPECT_EQ(not_found.status, 1);
  EXPECT_EQ(not_found.err, "Bookmark file not found: " + missing + "\n");
}

TEST(BookmarkCommands, AKindOutsideTheEightNamesIsRejectedBeforeTheBody) {
  testing::TempDir dir;
  const std::string env = "HOME=" + quoted(dir.path().string());
  // A name in the wrong case, a browser that is not in the list, a number and null.
  for (const std::string kind : {"\"chrome\"", "\"Chromium\"", "2", "null"}) {
    // The path does not exist either. Had the kind been let through, the error would be "Bookmark
    // file not found", so the expected prefix shows that the kind is checked first.
    auto r = invoke(env, "get_bookmarks", "{\"kind\": " + kind + ", \"path\": \"/nowhere\"}");
    EXPECT_EQ(r.status, 1) << kind;
    EXPECT_TRUE(r.err.starts_with("invalid args `kind` for command `get_bookmarks`: ")) << r.err;
  }
}

}  // namespace
}  // namespace doroze
