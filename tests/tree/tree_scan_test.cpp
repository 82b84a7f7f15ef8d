/*
 * Runs the scan_directory command against real folders and compares the JSON tree it returns. A
 * shared fixture holds a temporary folder and a command harness whose configuration a test can
 * replace before it scans, since the configured formats decide which files are listed. The tests
 * cover order and previews, names that are not UTF-8, failing and unreadable folders, very deep
 * nesting and the choice of formats by folder. One test calls the tree builder directly in a child
 * process, and the last checks path containment with no files at all.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "config/config.hpp"
#include "formats/registry.hpp"
#include "helpers/command_harness.hpp"
#include "helpers/temp_dir.hpp"
#include "support/guarded.hpp"
#include "tree/scan.hpp"

namespace doroze {
namespace {
namespace fs = std::filesystem;

class ScanCommand : public ::testing::Test {
 protected:
  // Both members are already built when this body runs, so the harness can be given its registry
  // and a default configuration that enables three formats for every folder.
  ScanCommand() {
    harness_.managed().registry = std::make_shared<const FormatRegistry>(new_format_registry());
    configure({}, {"markdown", "plaintext", "code"});
  }

  // Swaps in a whole new guarded configuration instead of editing the old one, so nothing from an
  // earlier call in the same test carries over.
  void configure(std::vector<DirectoryConfig> directories, std::vector<std::string> defaults) {
    DorozeConfig config = default_config();
    config.directories = std::move(directories);
    config.defaults.enabled_formats = std::move(defaults);
    harness_.managed().config = std::make_shared<Guarded<DorozeConfig>>(std::move(config));
  }

  testing::Answer scan(const std::string& path) {
    return harness_.call("scan_directory", {{"path", path}});
  }

  // A null preview stands for content that could not be shown as text, while an empty string is
  // the preview of an empty file. Files still carry an empty children array.
  static Json file(const std::string& name, const std::string& path, const char* format,
                   Json preview) {
    return {{"name", name},        {"path", path},
            {"is_dir", false},     {"children", Json::array()},
            {"format_id", format}, {"preview", std::move(preview)}};
  }
  static Json folder(const std::string& name, const std::string& path, Json children) {
    return {{"name", name},         {"path", path},
            {"is_dir", true},       {"children", std::move(children)},
            {"format_id", nullptr}, {"preview", nullptr}};
  }

  // Declared before the harness and so destroyed after it: the folder outlives the harness that
  // works on it.
  testing::TempDir dir_;
  testing::CommandHarness harness_;
};

TEST_F(ScanCommand, TheFixtureTreeIsListedInOrderWithPreviews) {
  dir_.write("lib/B.md", "# B\n");
  dir_.write("lib/a.md", "## Alpha \r\n\r\nText");
  dir_.write("lib/notes.MD", "");
  // A lone E9 byte is not valid UTF-8. The file stays in the listing, but its preview is null.
  dir_.write("lib/bad.txt", "caf\xE9");
  dir_.write("lib/Makefile", "all:");
  dir_.write("lib/data.csv", "a,b");  // csv is not enabled
  dir_.write("lib/.hidden.md", "x");
  dir_.write("lib/Build/x.txt", "kept: only the lower-case name is skipped");
  dir_.write("lib/build/y.md", "y");
  dir_.write("lib/node_modules/m.md", "m");
  dir_.write("lib/.github/g.md", "g");
  // Neither entry in this folder is listed, so the folder itself is dropped too, like the nested
  // empty folders below.
  dir_.write("lib/only_skipped/.x.md", "x");
  dir_.write("lib/only_skipped/Makefile", "x");
  dir_.write("lib/sub/deep/z.py", "print(1)");
  dir_.write("lib/sub/c.md", "  # keeps its sign");
  fs::create_directories(dir_.path() / "lib/empty/inner");
  const fs::path lib = dir_.path() / "lib";
  fs::create_symlink(lib / "a.md", lib / "link.md");
  fs::create_directory_symlink(lib / "sub", lib / "dirlink");
  // Links to folders are not followed as folders. This one has a markdown extension and is listed
  // as a file with a null preview, while "dirlink" matches no format and is left out.
  fs::create_directory_symlink(lib / "sub", lib / "dirlink.md");
  // This link points at itself and can never be resolved; it is still listed, with a null preview.
  fs::create_symlink(lib / "loop.md", lib / "loop.md");
  fs::create_symlink("/dev/zero", lib / "zero.md");  // a device is never read
  ASSERT_EQ(::mkfifo((lib / "pipe.md").c_str(), 0644), 0);
  dir_.write("lib/bad\xFFname.md", "x");

  const std::string root = lib.string();
  const auto answer = scan(root);
  ASSERT_TRUE(answer.ok) << answer.value;
  // Folders come before files, and each group is sorted by byte value, so "B.md" precedes "a.md"
  // because capitals sort before small letters.
  const Json expected = {
      folder("Build", root + "/Build",
             {file("x.txt", root + "/Build/x.txt", "plaintext",
                   "kept: only the lower-case name is skipped")}),
      folder("sub", root + "/sub",
             {folder("deep", root + "/sub/deep",
                     {file("z.py", root + "/sub/deep/z.py", "code", "print(1)")}),
              file("c.md", root + "/sub/c.md", "markdown", "# keeps its sign")}),
      file("B.md", root + "/B.md", "markdown", "B"),
      file("a.md", root + "/a.md", "markdown", "Alpha\n\nText"),
      file("bad.txt", root + "/bad.txt", "plaintext", nullptr),
      file("dirlink.md", root + "/dirlink.md", "markdown", nullptr),
      file("link.md", root + "/link.md", "markdown", "Alpha\n\nText"),
      file("loop.md", root + "/loop.md", "markdown", nullptr),
      file("notes.MD", root + "/notes.MD", "markdown", ""),
      file("pipe.md", root + "/pipe.md", "markdown", nullptr),
      file("zero.md", root + "/zero.md", "markdown", nullptr),
  };
  EXPECT_EQ(answer.value, expected) << answer.value.dump(2);

  // A path that already ends in a separator gets none added.
  EXPECT_EQ(scan(root + "/").value[2]["path"], root + "/B.md");
}

// Every path of a listing, depth first.
void collect_paths(const Json& nodes, std::vector<std::string>& out) {
  for (const Json& node : nodes) {
    out.push_back(node["path"]);
    collect_paths(node["children"], out);
  }
}

// A name that is not UTF-8 would read, its bad bytes replaced, as another name: here as the
// name of a real file beside it, whose opening, pins and sidecar it would then share. It is left
// out, and so is everything below a folder with such a name.
TEST_F(ScanCommand, NamesThatAreNotUtf8AreLeftOutAndNeverListedAsAnother) {
  // Each of the two bad bytes in the name below would be replaced by one U+FFFD, which gives
  // exactly this name.
  const std::string replaced = "bad\uFFFD\uFFFD.md";
  dir_.write("lib/bad\xFF\xFE.md", "BAD-CONTENT");
  dir_.write("lib/" + replaced, "REAL-CONTENT");
  // The literal is split because a hex escape takes every hex digit that follows: "\xFFbad" in one
  // piece would read b, a and d as part of the number.
  dir_.write(
      "lib/dir\xFF"
      "bad/inner.md",
      "inner");
  dir_.write("lib/sub/deeper\xC0/nested.md", "nested");
  dir_.write("lib/sub/kept.md", "kept");
  dir_.write("lib/\xFE.bin", "never listed: no line for it");
  const std::string root = (dir_.path() / "lib").string();

  ::testing::internal::CaptureStderr();
  const auto answer = scan(root);
  // Capturing stops right after the scan, so the open_file calls below add nothing to the log that
  // is counted at the end.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok) << answer.value;

  std::vector<std::string> paths;
  collect_paths(answer.value, paths);
  EXPECT_THAT(paths, ::testing::UnorderedElementsAre(root + "/sub", root + "/sub/kept.md",
                                                     root + "/" + replaced))
      << answer.value.dump(2);
  // Sorting a copy puts equal paths side by side, so adjacent_find reaches the end only if no path
  // occurs twice.
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  // A path with replaced bytes would name no file on disk unless a real one had that name, so each
  // listed path must exist.
  for (const std::string& path : paths) EXPECT_TRUE(fs::exists(path)) << path;

  const auto opened = harness_.call("open_file", {{"path", root + "/" + replaced}});
  ASSERT_TRUE(opened.ok) << opened.value;
  EXPECT_NE(opened.text.find("REAL-CONTENT"), std::string::npos);
  EXPECT_EQ(opened.text.find("BAD-CONTENT"), std::string::npos);
  // Without the real file, its name names nothing: the other is never opened in its place.
  fs::remove(root + "/" + replaced);
  const auto gone = harness_.call("open_file", {{"path", root + "/" + replaced}});
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.text.find("BAD-CONTENT"), std::string::npos);

  // One line for each left-out name that would have been listed, naming its folder.
  EXPECT_THAT(log, ::testing::HasSubstr(root + " a name that is not UTF-8: bad\\xff\\xfe.md\n"));
  EXPECT_THAT(log, ::testing::HasSubstr(root + " a name that is not UTF-8: dir\\xffbad\n"));
  EXPECT_THAT(log, ::testing::HasSubstr(root + "/sub a name that is not UTF-8: deeper\\xc0\n"));
  // Three lines for five odd names or their contents: the .bin file has no enabled format, and
  // "inner.md" and "nested.md" lie below folders that were already left out.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

TEST_F(ScanCommand, FailuresOfTheRequestedFolder) {
  const fs::path doc = dir_.write("doc.md", "x");
  EXPECT_EQ(scan((dir_.path() / "missing").string()).error(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(scan(doc.string()).error(), "Not a directory (os error 20)");

  auto config = harness_.managed().config;
  try {
    // The lock is released while the exception unwinds the stack, which leaves the configuration
    // poisoned. The scan then has to report that as an error instead of using the data.
    auto lock = config->lock();
    throw std::runtime_error("task failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(scan(dir_.path().string()).error(), kPoisonedLock);
}

TEST_F(ScanCommand, ASubfolderThatCannotBeListedIsLeftOut) {
  dir_.write("lib/open/a.md", "a");
  dir_.write("lib/closed/b.md", "b");
  dir_.write("lib/c.md", "c");
  // The child may run as another user, who needs search permission on the temporary folder to
  // reach "lib" at all. Only "closed" is meant to be out of reach.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir_.path() / "lib/closed").c_str(), 0), 0);
  const std::string lib = (dir_.path() / "lib").string();
  const FormatRegistry registry = new_format_registry();
  const std::vector<std::string> enabled{"markdown"};
  // Permissions do not bind the superuser, so the scan runs as an ordinary user in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 3 means the user could not be changed, which keeps that failure apart from a wrong
    // tree, reported as 1. The child leaves through _exit so that it neither flushes output
    // buffers copied from the parent nor runs its exit handlers.
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    auto nodes = build_tree(lib, registry, enabled);
    const bool ok =
        nodes && nodes->size() == 2 && (*nodes)[0].name == "open" && (*nodes)[1].name == "c.md";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so a crash during the scan fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A chain of folders far deeper than any call stack: answered at once, with everything up to 256
// folders down; what lies deeper is left out like an unlistable folder.
TEST_F(ScanCommand, AChainOfThirtyThousandFoldersIsAnsweredUpToItsLimit) {
  const fs::path root = dir_.path() / "deep";
  fs::create_directory(root);
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // Writes into whatever folder fd refers to at the time of the call, because fd is captured by
  // reference and moves down with the loop.
  const auto put_note = [&](const char* name) {
    const int note = ::openat(fd, name, O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(note, 0);
    ASSERT_EQ(::write(note, "# n\n", 4), 4);
    ::close(note);
  };
  // Each folder is made relative to its parent's descriptor, since a full path of 30,000 "/d"
  // steps would be 60,000 characters long, far over the system's path limit. Closing the parent at
  // each step keeps the number of open descriptors constant.
  for (int level = 1; level <= 30'000; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = child;
    ASSERT_GE(fd, 0);
    // The notes probe the limit from both sides: levels 100 and 256 must appear, levels 257 and
    // 30,000 must not.
    if (level == 100 || level == 256 || level == 257 || level == 30'000) {
      put_note(level == 256 ? "last.md" : "note.md");
    }
  }
  ::close(fd);

  const auto answer = scan(root.string());
  ASSERT_TRUE(answer.ok) << answer.error();
  // Down the chain: one folder per level, the notes where they were written.
  const Json* level = &answer.value;
  std::size_t folders = 0;
  std::vector<std::size_t> notes_at;
  std::string path = root.string();
  while (!level->empty()) {
    // Folders sort before files, so the next link of the chain is in front wherever there is one;
    // a file in front marks the end.
    const Json& first = level->front();
    if (!first["is_dir"].get<bool>()) break;
    ++folders;
    path += "/d";
    ASSERT_EQ(first["path"], path);
    const Json& children = first["children"];
    // Two children mean the next folder plus a note. This holds at level 100 only: at 256 the
    // folder below is cut off, which leaves "last.md" alone and ends the walk.
    if (children.size() == 2) notes_at.push_back(folders);
    level = &children;
  }
  EXPECT_EQ(folders, 256u);
  EXPECT_EQ(notes_at, (std::vector<std::size_t>{100}));
  ASSERT_EQ(level->size(), 1u);
  EXPECT_EQ(level->front()["name"], "last.md");
}

TEST_F(ScanCommand, TheFirstContainingDirectoryChoosesTheFormats) {
  dir_.write("L/Code/a.md", "a");
  dir_.write("L/Code/b.py", "b");
  const std::string l = (dir_.path() / "L").string();
  const auto names = [&](const std::string& path) {
    std::vector<std::string> out;
    for (const Json& node : scan(path).value) out.push_back(node["name"]);
    return out;
  };
  // Both entries contain "L/Code", and the first in the list wins even though the second is the
  // closer match. Swapping them below turns the result from "a.md" to "b.py".
  configure(
      {{l, std::vector<std::string>{"markdown"}}, {l + "/Code", std::vector<std::string>{"code"}}},
      {"plaintext"});
  EXPECT_EQ(names(l + "/Code"), std::vector<std::string>{"a.md"});
  configure(
      {{l + "/Code", std::vector<std::string>{"code"}}, {l, std::vector<std::string>{"markdown"}}},
      {"plaintext"});
  EXPECT_EQ(names(l + "/Code"), std::vector<std::string>{"b.py"});
  // A directory entry without a format list of its own falls back to the defaults.
  configure({{l, std::nullopt}}, {"markdown", "code"});
  EXPECT_EQ(names(l + "/Code"), (std::vector<std::string>{"a.md", "b.py"}));
  configure({}, {});
  EXPECT_EQ(names(l + "/Code"), std::vector<std::string>{});
  // Format ids are matched with their case, so "Markdown" does not enable "markdown", and an id
  // that fits no file here adds nothing.
  configure({}, {"Markdown", "pdf"});
  EXPECT_EQ(names(l + "/Code"), std::vector<std::string>{});
}

// Comparing whole components keeps "/home/u/Docs2" out of "/home/u/Docs", which a plain prefix
// test would let in. Doubled separators, "." and a trailing slash make no difference. Both kinds
// of slash separate components after a drive, and only the drive letter ignores case: "C:\Docs"
// contains "c:/Docs\Notes" but not "C:\docs".
TEST(ScanFolders, ContainmentIsByComponent) {
  struct Case {
    const char* folder;
    const char* path;
    bool contains;
  } cases[] = {
      {"/home/u/Docs", "/home/u/Docs", true},
      {"/home/u/Docs", "/home/u/Docs/Notes", true},
      {"/home/u/Docs/", "/home/u//Docs/./Notes/", true},
      {"/home/u/Docs", "/home/u/Docs2", false},
      {"/home/u/Docs", "/home/u/docs/Notes", false},
      {"/home/u/Docs/Notes", "/home/u/Docs", false},
      {"C:\\Docs", "c:/Docs\\Notes", true},
      {"C:\\Docs", "C:\\docs", false},
      {"home/u", "/home/u", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(folder_contains(c.folder, c.path), c.contains) << c.folder << " " << c.path;
  }
}

}  // namespace
}  // namespace doroze
