#include "support/file_bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(FileBytes, LargeFilesAreMappedSmallOnesRead) {
  TempDir dir;
  struct Case {
    std::size_t size;
    bool mapped;
  } cases[] = {
      {0, false},     {1, false}, {kMapFrom - 1, false}, {kMapFrom, true}, {kMapFrom + 4097, true},
      {8 << 20, true}};
  for (const auto& c : cases) {
    const std::string content = pattern(c.size);
    const auto file = dir.write("doc-" + std::to_string(c.size) + ".md", content);
    auto bytes = read_file_bytes(file);
    ASSERT_TRUE(bytes.ok()) << c.size;
    EXPECT_EQ(bytes->mapped(), c.mapped) << c.size;
    EXPECT_EQ(bytes->view(), content) << c.size;
    EXPECT_TRUE(bytes->intact()) << c.size;
    // Moved, the bytes stay where they are and are released once.
    FileBytes moved = std::move(*bytes);
    EXPECT_EQ(moved.view(), content) << c.size;
    // Bytes the reader will change are its own, whatever the size.
    auto own = read_file_bytes(file, FileUse::change);
    ASSERT_TRUE(own.ok()) << c.size;
    EXPECT_FALSE(own->mapped()) << c.size;
    EXPECT_EQ(own->view(), content) << c.size;
    EXPECT_EQ(own->writable().size(), c.size) << c.size;
  }
}

TEST(FileBytes, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  const auto fifo = dir.path() / "pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_file_bytes(fifo).error(), "not a regular file");
  EXPECT_EQ(read_file_bytes("/dev/zero").error(), "not a regular file");
  EXPECT_EQ(read_file_bytes(dir.path()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_file_bytes(dir.path() / "missing").error(),
            "No such file or directory (os error 2)");
}

// A file that grows after it was opened is read up to the size it had then.
TEST(FileBytes, ReadsAtMostTheSizeSeenAtOpen) {
  TempDir dir;
  const auto file = dir.write("log.txt", "first\n");
  auto opened = open_regular_file(file);
  ASSERT_TRUE(opened.ok());
  {
    UniqueFd append(::open(file.c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(write_all(append.get(), "second line, written later\n"));
  }
  EXPECT_EQ(*read_up_to(opened->fd.get(), opened->size), "first\n");
}

// Another program cuts the file short while it is mapped: reading the lost pages does not end
// the process; they read as zero bytes and the bytes say they are no longer intact.
TEST(FileBytes, AFileCutShortWhileMappedIsNoticedNotFatal) {
  TempDir dir;
  const std::size_t size = 4 << 20;
  const auto file = dir.write("big.csv", pattern(size));
  auto bytes = read_file_bytes(file);
  ASSERT_TRUE(bytes.ok());
  ASSERT_TRUE(bytes->mapped());
  ASSERT_EQ(::truncate(file.c_str(), 4096), 0);
  const std::string_view view = bytes->view();
  EXPECT_EQ(view[10], pattern(11)[10]);  // a page the file still holds
  EXPECT_EQ(view[size - 1], '\0');       // a page it lost
  EXPECT_EQ(view[size / 2], '\0');
  EXPECT_FALSE(bytes->intact());
  // A later read sees the file as it is now.
  auto again = read_file_bytes(file);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->view().size(), 4096u);
  EXPECT_TRUE(again->intact());
}

}  // namespace
}  // namespace doroze
