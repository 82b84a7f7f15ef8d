/*
 * Pins down how text is split into lines and how case is mapped. Line counting, next() and
 * next_as_written() share one rule: a line ends at LF, and a final LF opens no further line. The
 * two readers differ only in whether they keep a CR standing right before the LF.
 */
#include "support/text.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace doroze {
namespace {

TEST(FormatText, CountsLinesAtLineFeeds) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},   {"a", 1},      {"a\n", 1},        {"a\n\n", 2},
      {"\n", 1}, {"a\rb\r", 1}, {"a\r\nb\r\n", 2}, {"a\nb", 2},
  };
  for (const auto& [input, count] : cases) EXPECT_EQ(text::count_lines(input), count) << input;

  // "one" loses its CR because an LF follows; "three" keeps its own because the text ends there.
  text::Lines lines("one\r\ntwo\n\nthree\r");
  std::vector<std::string_view> seen;
  while (auto line = lines.next()) seen.push_back(*line);
  EXPECT_EQ(seen, (std::vector<std::string_view>{"one", "two", "", "three\r"}));
}

TEST(FormatText, LinesAsWrittenKeepTheirCarriageReturnsAndPlaces) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a\r", "b\r"}},
      {"a\rb\r", {"a\rb\r"}},  // a CR alone breaks no line
      {"\r\n\r\n", {"\r", "\r"}},
      {"one\n\ntwo", {"one", "", "two"}},
  };
  for (const auto& [input, expected] : cases) {
    text::Lines lines(input);
    std::vector<std::string_view> seen;
    // Offset where the next line must begin. For "a\r\nb\r\n" the first line is "a\r" at 0, and
    // rest() then starts at 3, past the LF.
    std::size_t next_start = 0;
    while (auto line = lines.next_as_written()) {
      // Each line is a view into the text, and rest() says where the next one starts.
      EXPECT_EQ(line->data(), input.data() + next_start) << testing::PrintToString(input);
      seen.push_back(*line);
      next_start = static_cast<std::size_t>(lines.rest().data() - input.data());
    }
    // Must stop the test on a mismatch, because the loop below indexes seen by the positions of
    // expected.
    ASSERT_EQ(seen, expected) << testing::PrintToString(input);
    if (!input.empty()) {
      EXPECT_EQ(lines.rest().data(), input.data() + input.size());
    }

    // next() hands out the same lines but for a CR right before an LF.
    text::Lines stripped(input);
    std::vector<std::string_view> plain;
    while (auto line = stripped.next()) plain.push_back(*line);
    ASSERT_EQ(plain.size(), expected.size()) << testing::PrintToString(input);
    for (std::size_t i = 0; i < plain.size(); ++i) {
      // A line that ends before the text does is followed by an LF. In "a\rb\r" the line ends at 4
      // of 4, so its CR stays.
      const bool before_line_feed = seen[i].data() + seen[i].size() < input.data() + input.size();
      std::string_view want = expected[i];
      if (before_line_feed && want.ends_with('\r')) want.remove_suffix(1);
      EXPECT_EQ(plain[i], want) << testing::PrintToString(input) << " line " << i;
    }
  }
}

// The sharp s grows into two letters, so the result may have more characters than the input. The
// literal is split before "e", which would otherwise be read as part of the hex escape.
TEST(FormatText, MapsCaseByTheFullUnicodeMappings) {
  EXPECT_EQ(text::to_upper("stra\xC3\x9F"
                           "e"),
            "STRASSE");
  EXPECT_EQ(text::to_upper("int. caf\xC3\xA9"), "INT. CAF\xC3\x89");
  EXPECT_EQ(text::to_lower("\xC3\x89T\xC3\x89 MD"), "\xC3\xA9t\xC3\xA9 md");
}

}  // namespace
}  // namespace doroze
