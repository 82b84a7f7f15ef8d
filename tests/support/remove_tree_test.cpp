/*
 * Exercises removal of a named entry below an open directory descriptor: ordinary trees, symbolic
 * links, extreme depth and a folder that refuses deletion. Each test builds its entries in the
 * fixture's own temporary folder, passes a freshly opened descriptor of that folder, and then
 * looks at what is left on disk.
 */
#include "support/remove_tree.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "helpers/temp_dir.hpp"
#include "support/unique_fd.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

class RemoveTree : public ::testing::Test {
 protected:
  // The descriptor is returned by value; used as a temporary, it stays open until the end of the
  // full expression, so get() is valid throughout the call.
  UniqueFd open_root() const {
    return UniqueFd(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  testing::TempDir dir_;
};

TEST_F(RemoveTree, RemovesAFolderWithEverythingInIt) {
  dir_.write("gone/a.txt", "a");
  dir_.write("gone/sub/b.txt", "b");
  dir_.write("gone/sub/deeper/c.txt", "c");
  fs::create_directories(dir_.path() / "gone/empty");
  dir_.write("kept.txt", "k");
  ASSERT_TRUE(remove_tree_at(open_root().get(), "gone").ok());
  EXPECT_FALSE(fs::exists(dir_.path() / "gone"));
  EXPECT_TRUE(fs::exists(dir_.path() / "kept.txt"));
  EXPECT_TRUE(remove_tree_at(open_root().get(), "gone").ok());  // nothing there is success
}

// Links go, what they point to stays: at the top and anywhere below.
TEST_F(RemoveTree, RemovesLinksWithoutFollowingThem) {
  const fs::path outside = dir_.write("outside/precious.txt", "keep me").parent_path();
  fs::create_directory_symlink(outside, dir_.path() / "linked");
  dir_.write("tree/file.txt", "x");
  fs::create_directory_symlink(outside, dir_.path() / "tree/inner-link");
  fs::create_symlink(outside / "precious.txt", dir_.path() / "tree/file-link");
  ASSERT_TRUE(remove_tree_at(open_root().get(), "linked").ok());
  ASSERT_TRUE(remove_tree_at(open_root().get(), "tree").ok());
  // symlink_status looks at the link itself. A plain exists() would follow it and answer for the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.path() / "linked")));
  EXPECT_FALSE(fs::exists(dir_.path() / "tree"));
  EXPECT_EQ(testing::read_file(outside / "precious.txt"), "keep me");
}

// Far deeper than the descriptors the process may hold: the walk holds one at a time.
TEST_F(RemoveTree, RemovesVeryDeepNesting) {
  constexpr int kDepth = 3000;
  {
    UniqueFd current = open_root();
    ASSERT_EQ(::mkdirat(current.get(), "deep", 0700), 0);
    // Each level is opened relative to the last: 3000 times "/d" makes 6000 bytes, more than the
    // 4096 Linux takes in one path. The old descriptor is used before the assignment replaces it.
    current = UniqueFd(::openat(current.get(), "deep", O_RDONLY | O_DIRECTORY));
    for (int i = 0; i < kDepth; ++i) {
      ASSERT_EQ(::mkdirat(current.get(), "d", 0700), 0);
      current = UniqueFd(::openat(current.get(), "d", O_RDONLY | O_DIRECTORY));
      ASSERT_GE(current.get(), 0);
    }
    UniqueFd file(::openat(current.get(), "leaf.txt", O_WRONLY | O_CREAT, 0600));
  }
  // The limit of 64 descriptors is lowered in a child, so the test process keeps its own. _exit
  // skips destructors and exit handlers there, and the result comes back as the exit status.
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit few{64, 64};
    ::setrlimit(RLIMIT_NOFILE, &few);
    ::_exit(remove_tree_at(open_root().get(), "deep").ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(dir_.path() / "deep"));
}

TEST_F(RemoveTree, AnswersTheFileSystemsErrorWhenAFolderCannotBeEmptied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may delete in a read-only folder";
  // Deleting a file takes write permission on its folder, which sub loses, so file.txt cannot go.
  dir_.write("locked/sub/file.txt", "x");
  fs::permissions(dir_.path() / "locked/sub", fs::perms::owner_read | fs::perms::owner_exec);
  auto removed = remove_tree_at(open_root().get(), "locked");
  // Restored before the assertions, since a failed ASSERT returns at once and would leave a folder
  // that cannot be cleaned up.
  fs::permissions(dir_.path() / "locked/sub", fs::perms::owner_all);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace doroze
