/*
 * Drives the file helpers against real files in a fresh TempDir and checks what stands on disk
 * afterwards as well as the result returned. The write tests look at inode, mode and the number of
 * directory entries too, since content alone would not tell a replaced file from an untouched one.
 * The read tests open a file first, then pass its descriptor and the size seen at open to
 * read_in_pieces, which feeds a callback.
 */
#include "support/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string_view>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {
namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

TEST(AtomicReplace, ReplacesWholeAndLeavesNoTemporaryFiles) {
  TempDir dir;
  const auto target = dir.write("config.json", "old");
  ASSERT_TRUE(atomic_replace(target, "new content").ok());
  EXPECT_EQ(read_file(target), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

// The file starts as 1 MiB of 'a' while the child keeps replacing it with 64 MiB of 'b', and the
// waits grow from 20 ms to 80 ms so that the kills land at different moments. The target is not
// reset between rounds: after one finished replacement the later rounds start from 'b', so both
// contents are accepted.
TEST(AtomicReplace, AWriterKilledHalfWayNeverLeavesATornFile) {
  TempDir dir;
  const std::string before(1 << 20, 'a');
  const auto target = dir.write("store.json", before);
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string big(64 << 20, 'b');
      // The loop has no exit, so the child cannot run on into the rest of the test; the parent's
      // SIGKILL ends it.
      for (;;) (void)atomic_replace(target, big);
    }
    ::usleep(20000 + round * 15000);
    ::kill(child, SIGKILL);
    // The child is reaped before the file is read, so no replacement can still be under way when
    // the content is compared.
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_file(target);
    EXPECT_TRUE(now == before || now == std::string(64 << 20, 'b'))
        << "torn file of " << now.size();
  }
}

// A save of the bytes a plain file already holds writes nothing; anything else is replaced,
// and afterwards the name holds a plain file of the new bytes.
TEST(AtomicReplace, LeavesAPlainFileOfTheSameBytesAsItIs) {
  struct Case {
    const char* what;
    const char* before;  // the file's content
    const char* link;    // instead, a symbolic link to a file of `before`, or a second name
    const char* bytes;
    bool untouched;
  };
  const Case cases[] = {
      {"same bytes", "{\"a\": 1}\n", nullptr, "{\"a\": 1}\n", true},
      {"same size, other bytes", "{\"a\": 1}\n", nullptr, "{\"a\": 2}\n", false},
      {"other size", "{\"a\": 1}\n", nullptr, "{\"a\": 10}\n", false},
      {"empty and empty", "", nullptr, "", true},
      {"a link to the same bytes", "same", "symlink", "same", false},
      {"a second name of the same bytes", "same", "hardlink", "same", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path target = dir.path() / "store.json";
    fs::path other = dir.write("other.json", c.before);
    // With no link the file itself becomes the target, and clearing `other` skips the last check
    // of the loop.
    if (c.link == nullptr) {
      fs::rename(other, target);
      other.clear();
    } else if (std::string_view(c.link) == "symlink") {
      fs::create_symlink(other, target);
    } else {
      fs::create_hard_link(other, target);
    }
    struct stat before {};
    ASSERT_EQ(::lstat(target.c_str(), &before), 0);
    ::usleep(10000);  // a rewrite would show in the change time
    ASSERT_TRUE(atomic_replace(target, c.bytes).ok());
    struct stat after {};
    ASSERT_EQ(::lstat(target.c_str(), &after), 0);
    EXPECT_TRUE(S_ISREG(after.st_mode));
    // The hardlink case starts with a count of 2, so 1 here shows that the target now has a file
    // of its own.
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(read_file(target), c.bytes);
    // A file renamed into place brings another inode, while a write in place keeps the inode but
    // moves the change time, so both must match to show that nothing was written.
    const bool same = before.st_ino == after.st_ino &&
                      before.st_ctim.tv_nsec == after.st_ctim.tv_nsec &&
                      before.st_ctim.tv_sec == after.st_ctim.tv_sec;
    EXPECT_EQ(same, c.untouched);
    if (!other.empty()) {
      EXPECT_EQ(read_file(other), c.before);  // what the link named stays
    }
  }
}

TEST(AtomicReplace, FailsWithTheSystemsTextInAMissingFolder) {
  TempDir dir;
  auto r = atomic_replace(dir.path() / "missing" / "x.json", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST(ReplaceChosenFile, WritesThroughLinksAndKeepsTheMode) {
  struct Case {
    const char* what;
    const char* link;            // the chosen path is a link with this target, if any
    std::optional<mode_t> mode;  // mode of an existing target file
    mode_t expected_mode;
  } cases[] = {
      {"new file", nullptr, std::nullopt, 0644},
      {"private file", nullptr, 0600, 0600},
      {"executable file", nullptr, 0755, 0755},
      {"link to a file", "target.html", 0640, 0640},
      {"link into another folder", "sub/target.html", 0604, 0604},
      {"dangling link", "target.html", std::nullopt, 0644},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto chosen = dir.path() / "export.html";
    const auto target = c.link ? dir.path() / c.link : chosen;
    fs::create_directories(target.parent_path());
    if (c.mode) {
      dir.write(fs::relative(target, dir.path()).string(), "old");
      fs::permissions(target, static_cast<fs::perms>(*c.mode));
    }
    if (c.link) fs::create_symlink(c.link, chosen);
    // A fixed mask makes the 0644 expected for new files independent of the environment: 0666
    // without the bits of 022 is 0644. The mask belongs to the whole process, so the old one is
    // put back.
    const mode_t old_mask = ::umask(022);
    ASSERT_TRUE(replace_chosen_file(chosen, "<p>new</p>").ok()) << c.what;
    ::umask(old_mask);
    EXPECT_EQ(fs::is_symlink(chosen), c.link != nullptr) << c.what;
    EXPECT_EQ(read_file(target), "<p>new</p>") << c.what;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected_mode) << c.what;
  }
}

// The two links name each other, so following them never reaches a file. The final count of 2 is
// those links alone, without a temporary file.
TEST(ReplaceChosenFile, ALinkLoopFailsAndWritesNothing) {
  TempDir dir;
  fs::create_symlink("b.html", dir.path() / "a.html");
  fs::create_symlink("a.html", dir.path() / "b.html");
  auto r = replace_chosen_file(dir.path() / "a.html", "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

TEST(KeepInvalidAside, RenamesTheFileWithAStamp) {
  TempDir dir;
  const auto target = dir.write("metadata.json", "{broken");
  keep_invalid_aside(target);
  EXPECT_FALSE(fs::exists(target));
  int kept = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().rfind("metadata.json.invalid-", 0) == 0) {
      ++kept;
      EXPECT_EQ(read_file(e.path()), "{broken");
    }
  }
  EXPECT_EQ(kept, 1);
}

// Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reaches an
// end, so a reader that did not refuse them could hang here instead of failing.
TEST(ReadRegularFile, RefusesWhatIsNotARegularFileAtOnce) {
  TempDir dir;
  const auto fifo = dir.path() / "pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(read_regular_file(fifo).ok());
  EXPECT_FALSE(read_regular_file(dir.path()).ok());
  EXPECT_FALSE(read_regular_file("/dev/zero").ok());
  EXPECT_EQ(*read_regular_file(dir.write("a.txt", "hello")), "hello");
}

TEST(ReadInPieces, HandsOverEveryByteInBoundedPiecesAndStopsWhenAsked) {
  TempDir dir;
  std::string content;
  // The loop stops at the first size of at least three full pieces plus 123 bytes, which gives
  // three full pieces and a short fourth; hence the 4 expected below.
  for (int i = 0; content.size() < 3 * kReadPieceSize + 123; ++i) content += std::to_string(i);
  const fs::path file = dir.write("big.csv", content);
  auto opened = open_regular_file(file);
  ASSERT_TRUE(opened.ok());
  std::string seen;
  std::size_t pieces = 0;
  std::string piece_buffer(kReadPieceSize, '\0');
  ASSERT_TRUE(
      read_in_pieces(opened->fd.get(), opened->size, piece_buffer, [&](std::string_view piece) {
        EXPECT_LE(piece.size(), kReadPieceSize);
        seen += piece;
        ++pieces;
        return true;
      }).ok());
  EXPECT_TRUE(seen == content);
  EXPECT_EQ(pieces, 4u);

  // Stops at the first piece the taker declines; small pieces into a small buffer.
  char buffer[10];
  seen.clear();
  // Pieces of 10 bytes arrive until the taker holds 20 and returns false, so the last 5 of the 25
  // are not handed over, and stopping early still counts as success. The descriptor was already
  // read to the end above, yet the text begins at byte 0 again.
  ASSERT_TRUE(read_in_pieces(opened->fd.get(), 25, buffer, [&](std::string_view piece) {
                seen += piece;
                return seen.size() < 20;
              }).ok());
  EXPECT_EQ(seen, content.substr(0, 20));
  // Never past the size given (the size seen when the file was opened).
  seen.clear();
  ASSERT_TRUE(read_in_pieces(opened->fd.get(), 25, buffer, [&](std::string_view piece) {
                seen += piece;
                return true;
              }).ok());
  EXPECT_EQ(seen, content.substr(0, 25));

  EXPECT_FALSE(open_regular_file("/dev/zero"));
  EXPECT_EQ(open_regular_file(dir.path()).error(), "Is a directory (os error 21)");
  auto empty = open_regular_file(dir.write("empty.csv", ""));
  ASSERT_TRUE(empty.ok());
  std::size_t empty_pieces = 0;
  ASSERT_TRUE(read_in_pieces(empty->fd.get(), empty->size, piece_buffer, [&](std::string_view) {
                ++empty_pieces;
                return true;
              }).ok());
  EXPECT_EQ(empty_pieces, 0u);
}

}  // namespace
}  // namespace doroze
