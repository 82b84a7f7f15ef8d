/*
 * Checks the text helpers for UTF-8 input: strict decoding, counting and splitting lines,
 * trimming, and changing case. Most expected results are literals, but decoding is compared with
 * check_utf8, which must agree on both the verdict and the error text.
 */
#include "formats/text.hpp"

#include <gtest/gtest.h>

#include "support/utf8.hpp"

namespace doroze {
namespace {

TEST(FormatText, DecodesStrictlyWithTheSameDescriptionAsTheSlowDecoder) {
  // The long ASCII run puts each fault far from the start, so a wrong offset shows up in the
  // error's index.
  const std::string ascii(300, 'a');
  const std::string cases[] = {
      "",
      ascii,
      ascii + "\xC3\xA9" + ascii,
      ascii + "\xFF" + ascii,
      ascii + "\xE2\x82",
      ascii + "\xE2\x82" + "x",
      ascii + "\xED\xA0\x80",      // a surrogate
      ascii + "\xF4\x90\x80\x80",  // beyond U+10FFFF
      ascii + "\xC0\x80",          // overlong
      ascii + "\xF0\x9F\x98\x80" + ascii.substr(0, 70) + "\x80",
      std::string(64, '\xC3') + "x",
  };
  for (const std::string& bytes : cases) {
    const auto fast = text::decode_utf8(bytes);
    const auto exact = check_utf8(bytes);
    ASSERT_EQ(fast.ok(), exact.ok()) << bytes.size();
    if (!fast.ok()) {
      EXPECT_EQ(fast.error(), exact.error());
    }
  }
}

// A line feed ends a line instead of starting another, so "a\n" is one line and "a\n\n" is two. A
// lone carriage return ends nothing.
TEST(FormatText, CountsLinesAtLineFeeds) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},   {"a", 1},      {"a\n", 1},        {"a\n\n", 2},
      {"\n", 1}, {"a\rb\r", 1}, {"a\r\nb\r\n", 2}, {"a\nb", 2},
  };
  for (const auto& [input, count] : cases) EXPECT_EQ(text::count_lines(input), count) << input;

  // The carriage return goes only when a line feed follows it, so the last line keeps its own.
  text::Lines lines("one\r\ntwo\n\nthree\r");
  std::vector<std::string_view> seen;
  while (auto line = lines.next()) seen.push_back(*line);
  EXPECT_EQ(seen, (std::vector<std::string_view>{"one", "two", "", "three\r"}));
}

TEST(FormatText, TrimsUnicodeWhiteSpaceButNotTheByteOrderMark) {
  EXPECT_EQ(text::trim(" \t\v\f\r\n\xC2\xA0\xE3\x80\x80x y\xE2\x80\x83 "), "x y");
  EXPECT_EQ(text::trim("\xEF\xBB\xBF x "), "\xEF\xBB\xBF x");
  EXPECT_EQ(text::trim("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero width space is not white space
  EXPECT_EQ(text::trim("   "), "");
  EXPECT_EQ(text::trim_start("  a  "), "a  ");
  EXPECT_EQ(text::trim_end("  a  "), "  a");
}

TEST(FormatText, MapsCaseByTheFullUnicodeMappings) {
  // One letter becomes two here. The literal is split so that the "e" is not read as part of the
  // hex escape.
  EXPECT_EQ(text::to_upper("stra\xC3\x9F"
                           "e"),
            "STRASSE");
  EXPECT_EQ(text::to_upper("int. caf\xC3\xA9"), "INT. CAF\xC3\x89");
  EXPECT_EQ(text::to_lower("\xC3\x89T\xC3\x89 MD"), "\xC3\xA9t\xC3\xA9 md");
}

}  // namespace
}  // namespace doroze
