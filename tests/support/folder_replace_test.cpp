/*
 * Follows a folder through its replacement on the real file system: begin makes a staging folder
 * beside the target, the test writes into it by path or by descriptor, and commit puts it under
 * the target's name. Until commit the target stays as it was, and a replacement destroyed without
 * one takes its staging folder along. Inodes and sorted name lists tell whether files were linked,
 * replaced or left behind.
 */
#include "support/folder_replace.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Sorted because directory_iterator gives no fixed order; names starting with a dot are listed
// too, so a left-over staging folder shows up.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// lstat looks at the name itself and not through a link; 0 stands for a path that cannot be
// examined.
ino_t inode(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(FolderReplacement, SwapsTheNewContentInOnCommitOnly) {
  TempDir dir;
  const fs::path target = dir.path() / "parent" / "folder";
  {
    // Neither the target nor its parent exists yet, so begin has to create the parent.
    auto replacement = FolderReplacement::begin(target, FolderReplacement::OldContent::Kept);
    ASSERT_TRUE(replacement.ok()) << replacement.error();
    EXPECT_EQ(replacement->staging().parent_path(), target.parent_path());
    EXPECT_TRUE(is_staging_name(replacement->staging().filename().string()));
    ASSERT_TRUE(atomic_replace(replacement->staging() / "a", "new").ok());
    EXPECT_FALSE(fs::exists(target));
  }  // not committed: nothing stays
  EXPECT_TRUE(names_in(target.parent_path()).empty());

  auto replacement = FolderReplacement::begin(target, FolderReplacement::OldContent::Kept);
  ASSERT_TRUE(replacement.ok());
  ASSERT_TRUE(atomic_replace(replacement->staging() / "a", "new").ok());
  ASSERT_TRUE(replacement->commit().ok());
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"folder"});
  EXPECT_EQ(read_file(target / "a"), "new");
  EXPECT_FALSE(is_staging_name("2024-01-01-title"));
}

// Old files are carried as links to the same file, written anew by replacement only; links
// and special files stay behind.
TEST(FolderReplacement, CarriesOverOldFilesWithoutFollowingLinks) {
  TempDir dir;
  const fs::path target = dir.path() / "folder";
  dir.write("folder/kept.txt", "kept");
  dir.write("folder/sub/deep.txt", "deep");
  dir.write("elsewhere/secret.txt", "secret");
  fs::create_symlink(dir.path() / "elsewhere" / "secret.txt", target / "link.txt");
  fs::create_directory_symlink(dir.path() / "elsewhere", target / "linked");
  ASSERT_EQ(::mkfifo((target / "fifo").c_str(), 0644), 0);

  auto replacement = FolderReplacement::begin(target, FolderReplacement::OldContent::Kept);
  ASSERT_TRUE(replacement.ok()) << replacement.error();
  const fs::path staging = replacement->staging();
  EXPECT_EQ(names_in(staging), (std::vector<std::string>{"kept.txt", "sub"}));
  // The same inode means the staged file is a hard link and no copy, so a write in place would
  // also change the old folder; atomic_replace below puts a new file at the name instead.
  EXPECT_EQ(inode(staging / "kept.txt"), inode(target / "kept.txt"));
  EXPECT_EQ(read_file(staging / "sub" / "deep.txt"), "deep");
  ASSERT_TRUE(atomic_replace(staging / "kept.txt", "changed").ok());
  EXPECT_EQ(read_file(target / "kept.txt"), "kept");  // the old file is untouched
  ASSERT_TRUE(replacement->commit().ok());
  EXPECT_EQ(read_file(target / "kept.txt"), "changed");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"elsewhere", "folder"}));
  EXPECT_EQ(read_file(dir.path() / "elsewhere" / "secret.txt"), "secret");

  // Dropped starts with an empty staging folder although the target holds a file and a subfolder
  // at this point.
  auto fresh = FolderReplacement::begin(target, FolderReplacement::OldContent::Dropped);
  ASSERT_TRUE(fresh.ok());
  EXPECT_TRUE(names_in(fresh->staging()).empty());
}

// A staged write takes the name's place without writing through it: a carried-over file is a
// link to the old folder's, a link may stand where a picture goes, and neither is touched.
TEST(FolderReplacement, StagedWritesReplaceWhatStandsAtTheNameWithoutWritingThroughIt) {
  TempDir dir;
  const fs::path target = dir.path() / "folder";
  dir.write("folder/kept.txt", "kept");
  dir.write("folder/images/old.jpg", "old picture");
  dir.write("elsewhere/secret.txt", "secret");

  auto replacement = FolderReplacement::begin(target, FolderReplacement::OldContent::Kept);
  ASSERT_TRUE(replacement.ok()) << replacement.error();
  const fs::path staging = replacement->staging();
  const int staging_fd = replacement->staging_fd();
  // The link is planted in staging by hand, because begin does not carry links over.
  fs::create_symlink(dir.path() / "elsewhere" / "secret.txt", staging / "linked.txt");
  ASSERT_TRUE(write_staged_file_at(staging_fd, "kept.txt", "changed").ok());
  ASSERT_TRUE(write_staged_file_at(staging_fd, "linked.txt", "own").ok());
  ASSERT_TRUE(write_staged_file_at(staging_fd, "new.txt", "").ok());
  EXPECT_EQ(read_file(target / "kept.txt"), "kept");  // the old folder as it was until the swap
  EXPECT_FALSE(write_staged_file_at(staging_fd, "images", "x").ok());  // a folder stays
  // A name must be a single plain component. The length 3 keeps the NUL and the byte after it,
  // where a plain literal would end at "a".
  for (const std::string_view name :
       std::initializer_list<std::string_view>{"", "..", "a/b", std::string_view("a\0b", 3)})
    EXPECT_FALSE(write_staged_file_at(staging_fd, name, "x").ok()) << name;

  ASSERT_TRUE(replacement->commit().ok());
  EXPECT_EQ(read_file(target / "kept.txt"), "changed");
  EXPECT_EQ(read_file(target / "linked.txt"), "own");
  EXPECT_FALSE(fs::is_symlink(target / "linked.txt"));
  EXPECT_EQ(read_file(target / "new.txt"), "");
  EXPECT_EQ(read_file(target / "images" / "old.jpg"), "old picture");
  EXPECT_EQ(read_file(dir.path() / "elsewhere" / "secret.txt"), "secret");
}

// A staging folder whose process died goes at the next replacement of its folder; one of a
// running process, or of another folder, stays.
TEST(FolderReplacement, RemovesStagingFoldersOfDeadProcessesOnly) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips destructors and exit handlers, so the child does not run the cleanup of the
  // parent's folder. Once waitpid has reaped the child, its id is free.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The names carry the folder, a process id and 16 hex digits. The parent of the test process
  // serves as a live id, and `other` pairs the dead id with another folder name, so only `dead`
  // meets both conditions for removal.
  const std::string dead = ".folder.partial-" + std::to_string(child) + "-00000000deadbeef";
  const std::string alive = ".folder.partial-" + std::to_string(::getppid()) + "-0000000000000001";
  const std::string other = ".other.partial-" + std::to_string(child) + "-00000000deadbeef";
  for (const std::string& name : {dead, alive, other}) dir.write(name + "/x", "x");

  auto replacement =
      FolderReplacement::begin(dir.path() / "folder", FolderReplacement::OldContent::Kept);
  ASSERT_TRUE(replacement.ok());
  ASSERT_TRUE(replacement->commit().ok());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{alive, other, "folder"}));
}

}  // namespace
}  // namespace doroze
