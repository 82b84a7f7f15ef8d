/*
 * Checks where the settings file lives, what is read from it and how it is replaced. load_config
 * gives a usable record in each case tested, falling back to the defaults when the file is absent
 * or invalid, and leaves the disk alone; read_config_file is used where a test must know whether
 * the file itself is valid. save_config creates folders, moves an invalid file aside, and must
 * leave a complete file even when its process is killed. Each test works in its own temporary
 * home, since the paths follow HOME and the XDG settings.
 */
#include "config/config_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "config/config.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {
namespace fs = std::filesystem;

// The exact text of a saved default record, with `HOME` standing for the home folder. It is
// compared byte for byte, so a changed default, key order or indentation has to be repeated here.
const char* const kDefaultFileBody = R"({
  "directories": [
    {
      "path": "HOME/Documents/Raridar",
      "enabled_formats": null
    }
  ],
  "defaults": {
    "enabled_formats": [
      "plaintext",
      "markdown",
      "csv",
      "json",
      "yaml",
      "fountain",
      "ini",
      "code"
    ]
  },
  "appearance": {
    "theme": "parchment",
    "font": "serif",
    "font_size": 18,
    "vibrancy": true,
    "board_opacity": 0.8,
    "board_follows": "theme",
    "quick_selector_themes": []
  },
  "layout": {
    "left_sidebar_width": 240,
    "right_sidebar_width": 260,
    "island_position": "Bottom",
    "left_sidebar_visible": true,
    "right_sidebar_visible": true,
    "bottom_bar_height": 36,
    "sheet_radius": 10,
    "sidebar_footer_height": 180
  },
  "onboarded": false,
  "claude_docs_enabled": false,
  "claude_docs_sources": [],
  "sidebar_sections": {
    "directories_collapsed": false,
    "claude_docs_collapsed": false,
    "feeds_collapsed": false,
    "saved_collapsed": false,
    "bookmarks_collapsed": false
  }
})";

// The search resumes behind the inserted text, so `to` may contain `from`: the case below that
// turns `"onboarded": false,` into a text starting with those same characters would otherwise loop
// forever. `from` must not be empty, as an empty text is found at each position and the loop would
// not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string default_file_text(const fs::path& home) {
  return replace_all(kDefaultFileBody, "HOME", home.string());
}

// With the error_code overload a folder that cannot be opened gives an empty list instead of an
// exception.
std::vector<fs::path> kept_aside(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().starts_with("config.json.invalid-")) {
      out.push_back(entry.path());
    }
  }
  return out;
}

TEST(ConfigFile, LivesInTheDataFolderUnderXdgConfigHome) {
  testing::ScopedHome home;
  EXPECT_EQ(config_path(), home.path() / ".config" / "doroze" / "config.json");
  ::setenv("XDG_CONFIG_HOME", (home.path() / "xdg").c_str(), 1);
  // The same call now gives another path, so the environment is read again and not remembered from
  // the first call.
  EXPECT_EQ(config_path(), home.path() / "xdg" / "doroze" / "config.json");
}

TEST(ConfigFile, WithoutAFileLoadsTheDefaultsAndCreatesNothing) {
  testing::ScopedHome home;
  const DorozeConfig config = load_config();
  EXPECT_EQ(config, default_config());
  ASSERT_EQ(config.directories.size(), 1u);
  EXPECT_EQ(config.directories[0].path, (home.path() / "Documents" / "Raridar").string());
  // Loading must not create the settings folder, nor the library folder it names.
  EXPECT_FALSE(fs::exists(home.path() / ".config"));
  EXPECT_FALSE(fs::exists(home.path() / "Documents"));
}

TEST(ConfigFile, TheDefaultLibraryFollowsTheXdgDocumentsFolder) {
  testing::ScopedHome home;
  fs::create_directories(home.path() / ".config");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // default_config reads the file. `$HOME` is written literally and expanded by the reader.
  std::ofstream(home.path() / ".config" / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  EXPECT_EQ(default_config().directories[0].path, (home.path() / "Papers" / "Raridar").string());
}

TEST(ConfigFile, SavesThePrettyFormCreatingMissingFolders) {
  testing::ScopedHome home;
  ASSERT_TRUE(save_config(default_config()).ok());
  const std::string text = testing::read_file(config_path());
  EXPECT_EQ(text, default_file_text(home.path()));
  EXPECT_EQ(text.back(), '}');
}

TEST(ConfigFile, ReadsBackWhatItSaved) {
  testing::ScopedHome home;
  DorozeConfig config = default_config();
  // An empty format list is a different value from no list (null), and the file has to keep the
  // two apart.
  config.directories.push_back({"/srv/notes ünï", std::vector<std::string>{}});
  // This value needs eight digits to come back as the same float; rounding it to fewer would break
  // the equality below.
  config.appearance.board_opacity = 0.33333334f;
  config.appearance.quick_selector_themes = {"night", "paper"};
  config.layout.island_position = IslandPosition::Top;
  config.layout.sheet_radius = 500;
  config.onboarded = true;
  config.claude_docs_sources = {"/home/ana/.claude/plans"};
  config.sidebar_sections.feeds_collapsed = true;
  ASSERT_TRUE(save_config(config).ok());
  EXPECT_EQ(load_config(), config);
}

TEST(ConfigFile, AFileThatBreaksAnyRuleLoadsAsTheDefaultsAndIsKeptAsideAtTheNextSave) {
  // The library path in this text lies under /x, not under the test's home. A reader that
  // tolerated one of the faults would return that path and so differ from default_config.
  const std::string good = default_file_text("/x");
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF" + good},
      {"text after the value", good + " x"},
      {"a second value", good + "{}"},
      {"onboarded twice",
       replace_all(good, R"("onboarded": false,)", R"("onboarded": false, "onboarded": true,)")},
      {"no layout", Json([&] {
                      Json j = Json::parse(good);
                      j.erase("layout");
                      return j;
                    }())
                        .dump()},
      {"no theme", replace_all(good, R"("theme": "parchment",)", "")},
      {"fractional width", replace_all(good, "240", "240.5")},
      {"whole float width", replace_all(good, "240", "240.0")},
      {"font size too big", replace_all(good, "\"font_size\": 18", "\"font_size\": 70000")},
      {"negative font size", replace_all(good, "\"font_size\": 18", "\"font_size\": -1")},
      {"lower-case island", replace_all(good, "\"Bottom\"", "\"bottom\"")},
      {"not UTF-8", replace_all(good, "parchment", "parch\xFFment")},
      {"not JSON", "{\"directories\": ["},
      {"empty", ""},
      {"null", "null"},
  };
  // A fresh home for each case, so that exactly one file can have been kept aside.
  for (const auto& c : cases) {
    testing::ScopedHome home;
    fs::create_directories(config_path().parent_path());
    // Binary mode writes the bytes as they are, since the file kept aside is later compared with
    // them exactly.
    std::ofstream(config_path(), std::ios::binary) << c.content;
    EXPECT_EQ(load_config(), default_config()) << c.what;
    // Loading never touches the file.
    EXPECT_EQ(testing::read_file(config_path()), c.content) << c.what;

    // The save finds the invalid file in its way and must move it aside unchanged before putting
    // the new one in place.
    ASSERT_TRUE(save_config(default_config()).ok()) << c.what;
    const auto aside = kept_aside(config_path().parent_path());
    ASSERT_EQ(aside.size(), 1u) << c.what;
    EXPECT_EQ(testing::read_file(aside[0]), c.content) << c.what;
    EXPECT_TRUE(read_config_file(config_path()).ok()) << c.what;
  }
}

TEST(ConfigFile, ExtraKeysLoadAndAreDroppedByTheNextSaveWithoutKeepingTheFileAside) {
  testing::ScopedHome home;
  Json stored = Json::parse(default_file_text(home.path()));
  stored["window_zoom"] = 2;
  stored["layout"]["ruler"] = true;
  stored["onboarded"] = true;
  fs::create_directories(config_path().parent_path());
  std::ofstream(config_path()) << stored.dump(2);

  const DorozeConfig config = load_config();
  EXPECT_TRUE(config.onboarded);
  ASSERT_TRUE(save_config(config).ok());
  const std::string text = testing::read_file(config_path());
  EXPECT_EQ(text.find("window_zoom"), std::string::npos);
  EXPECT_EQ(text.find("ruler"), std::string::npos);
  // Unknown keys do not make a file invalid, so it is replaced without a copy, and the extra
  // values are gone.
  EXPECT_TRUE(kept_aside(config_path().parent_path()).empty());
}

TEST(ConfigFile, ReportsAFolderThatCannotBeCreated) {
  testing::ScopedHome home;
  std::ofstream(home.path() / ".config") << "a file in the way";
  auto saved = save_config(default_config());
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().starts_with("Failed to create config dir: ")) << saved.error();
  // The message closes with the system's error number in brackets, as in `(os error 13)`; the
  // number is left open here.
  EXPECT_TRUE(saved.error().ends_with(")")) << saved.error();
}

TEST(ConfigFile, ReportsAFileThatCannotBeWritten) {
  testing::ScopedHome home;
  const fs::path folder = config_path().parent_path();
  fs::create_directories(folder);
  // Read and search without write permission: the folder can be entered, but no file can be
  // created in it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // A privileged user such as root may write despite the mode bits, and the save would then
  // succeed.
  if (::access(folder.c_str(), W_OK) == 0) GTEST_SKIP() << "permissions are not enforced here";
  auto saved = save_config(default_config());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Failed to write config: Permission denied (os error 13)");
}

// A save killed at any moment leaves either the previous or the new complete file.
TEST(ConfigFile, AnInterruptedSaveLeavesACompleteFile) {
  testing::ScopedHome home;
  DorozeConfig first = default_config();
  DorozeConfig second = default_config();
  // Big enough that a write takes a while, so the kill often lands inside one.
  for (int i = 0; i < 20000; ++i)
    second.directories.push_back({"/library/" + std::to_string(i), {}});
  // A complete file exists before the first child starts, so a kill that lands before its first
  // save finishes still finds a valid one.
  ASSERT_TRUE(save_config(first).ok());

  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child has no way out of this loop but the kill, so it does not return into the test
      // framework and run the remaining tests a second time.
      for (int i = 0;; ++i) (void)save_config(i % 2 ? first : second);
    }
    // Waits of 30, 50, 70, 90 and 110 ms let the kill land at different points of a save.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 20 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    // Read after waitpid, when the writer is certainly gone. Nothing is cleaned up between rounds,
    // so whatever a killed save left behind must not disturb the next one.
    auto stored = read_config_file(config_path());
    ASSERT_TRUE(stored.ok()) << stored.error();
    EXPECT_TRUE(*stored == first || *stored == second);
  }
}

}  // namespace
}  // namespace doroze
