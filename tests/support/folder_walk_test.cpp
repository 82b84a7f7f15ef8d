#include "support/folder_walk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

// The kernel's walk and ours refuse the same paths: a link anywhere on the way (the file, a
// folder, a folder reached by ".."), anything but a regular file, a relative path, a NUL.
TEST(FolderWalk, OpensARegularFileOnlyWithNoLinkOnItsPath) {
  testing::TempDir dir;
  const auto file = dir.write("a/b/file.txt", "bytes");
  dir.write("c/other.txt", "other");
  fs::create_symlink(file, dir.path() / "a/link.txt");
  fs::create_symlink(dir.path() / "a/b", dir.path() / "a/linked");
  fs::create_symlink(dir.path() / "c", dir.path() / "a/b/up");
  ASSERT_EQ(::mkfifo((dir.path() / "a/pipe").c_str(), 0600), 0);
  const std::string a = (dir.path() / "a").string();
  struct Case {
    std::string path;
    bool opens;
  } cases[] = {
      {file.string(), true},
      {a + "/b/../b/./file.txt", true},
      {a + "//b/file.txt", true},
      {a + "/link.txt", false},
      {a + "/linked/file.txt", false},
      {a + "/b/up/../b/file.txt", false},  // through a link, then back up
      {a + "/b/up/other.txt", false},
      {a + "/b", false},
      {a + "/pipe", false},
      {a + "/b/missing.txt", false},
      {"a/b/file.txt", false},
      {file.string() + std::string("\0x", 2), false},
  };
  for (const auto open :
       {open_regular_file_without_links, open_regular_file_walking_without_links}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      auto opened = open(fs::path(c.path));
      ASSERT_EQ(static_cast<bool>(opened), c.opens) << (opened ? "" : opened.error());
      if (opened) {
        EXPECT_EQ(opened->size, 5u);
      }
    }
    EXPECT_NE(open(fs::path(a + "/linked/file.txt")).error().find("symbolic link"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace doroze
