/*
 * Checks how text becomes a short preview, from strings in memory up to files on disk. One test
 * feeds whole strings into a prefix and compares the cleaned result, another gives a UTF-8
 * validator the same bytes in two chunks, and the last writes files into a temporary folder and
 * reads them back through one small reused buffer. A missing value means the content is refused,
 * which differs from the empty preview of an empty text.
 */
#include "tree/preview.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "helpers/temp_dir.hpp"
#include "support/utf8.hpp"
#include "tree/file_preview.hpp"

namespace doroze {
namespace {

std::optional<std::string> preview_of(const std::string& text) {
  PreviewPrefix prefix;
  prefix.feed(text);
  return preview_from_prefix(prefix.bytes());
}

// The cut counts raw characters, before cleaning. In the first case "## Heading", its two spaces
// and two CR LF pairs use up 16 of the 200, so 184 letters of the paragraph remain.
TEST(Preview, LinesAreCutToTheFirst200CharactersAndCleaned) {
  const std::string paragraph(1000, 'p');
  // A heading sign goes only when it opens the line, so "  # kept" loses its indent but keeps its
  // sign. A final line break ends its line and starts no new one: "a\n\nb\n\n" is the four lines
  // a, empty, b and empty, which leaves one break at the end.
  struct Case {
    std::string text;
    std::string preview;
  } cases[] = {
      {"## Heading  \r\n\r\n" + paragraph, "Heading\n\n" + std::string(200 - 16, 'p')},
      {"  # kept\n#\tdropped\n", "# kept\ndropped"},
      {"\xEF\xBB\xBF# Title", "Title"},
      {"", ""},
      {"\n", ""},
      {"a\n\nb\n\n", "a\n\nb\n"},
      {"\u3000wide\u00A0\r", "wide"},
      {"line\rwith cr\n", "line\rwith cr"},
      // 200 characters of three bytes each: cut by characters, not bytes.
      {std::string(60, 'a') +
           [] {
             std::string s;
             for (int i = 0; i < 150; ++i) s += "\u00E9";
             return s;
           }(),
       std::string(60, 'a') +
           [] {
             std::string s;
             for (int i = 0; i < 140; ++i) s += "\u00E9";
             return s;
           }()},
  };
  for (const Case& c : cases) EXPECT_EQ(preview_of(c.text), c.preview) << c.text;
}

TEST(Utf8Stream, ValidatesAcrossChunkBoundaries) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain ascii text that is long enough for the word-at-a-time path", true},
      {"\u00E9\u20AC\U0001F600", true},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // cut short at the end
      {"abc\x80", false},
      {std::string(40, 'x') + "\xFF" + std::string(40, 'y'), false},
  };
  for (const Case& c : cases) {
    // Every split point of the input must give the same answer.
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      // The validator carries an unfinished character from one chunk to the next, so each split
      // needs a fresh one. Splits 0 and size() also cover an empty first or last chunk.
      Utf8StreamValidator v;
      v.feed(std::string_view(c.bytes).substr(0, split));
      v.feed(std::string_view(c.bytes).substr(split));
      EXPECT_EQ(v.finish(), c.valid) << c.bytes << " split at " << split;
    }
  }
}

TEST(FilePreview, StreamsLargeAndSparseFilesAndRefusesWhatIsNotText) {
  testing::TempDir dir;
  std::vector<char> buffer(4096);  // small, so files span many reads
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);

  std::string big = "# Big\n" + std::string(100000, 'x') + "\u00E9";
  dir.write("big.md", big);
  EXPECT_EQ(read_file_preview(fd, "big.md", DT_REG, buffer), "Big\n" + std::string(194, 'x'));
  // The stray byte lies far beyond the 200 previewed characters, yet the file is refused:
  // validation covers the whole file, not just its prefix.
  dir.write("bad.md", std::string(100000, 'x') + "\xC3");
  EXPECT_EQ(read_file_preview(fd, "bad.md", DT_REG, buffer), std::nullopt);

  // Sparse: data, a large hole, data, and a hole that ends the file.
  const std::string sparse = (dir.path() / "sparse.md").string();
  const int out = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(out, 0);
  ASSERT_EQ(::pwrite(out, "# Sparse", 8, 0), 8);
  ASSERT_EQ(::pwrite(out, "middle \xC3\xA9", 9, 3'000'000'000LL), 9);
  ASSERT_EQ(::ftruncate(out, 5'000'000'000LL), 0);
  ::close(out);
  const auto text = read_file_preview(fd, "sparse.md", DT_REG, buffer);
  ASSERT_TRUE(text.has_value());
  // "# Sparse" takes 8 of the 200 characters; the other 192 are zero bytes read from the hole,
  // which are valid UTF-8.
  EXPECT_EQ(*text, "Sparse" + std::string(192, '\0'));
  // A character cut by a hole is invalid, as the zero byte after it would make it.
  const int cut = ::open(sparse.c_str(), O_WRONLY);
  ASSERT_EQ(::pwrite(cut, "\xC3", 1, 4'000'000'000LL), 1);
  ::close(cut);
  EXPECT_EQ(read_file_preview(fd, "sparse.md", DT_REG, buffer), std::nullopt);

  ASSERT_EQ(::mkfifo((dir.path() / "pipe.md").c_str(), 0644), 0);
  EXPECT_EQ(read_file_preview(fd, "pipe.md", DT_FIFO, buffer), std::nullopt);
  // The caller's type says regular file, but the path is a pipe with no writer. The hint alone
  // must not decide, and a blocking open would hang here.
  EXPECT_EQ(read_file_preview(fd, "pipe.md", DT_REG, buffer), std::nullopt);
  ::close(fd);
}

}  // namespace
}  // namespace doroze
