#include "support/text.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

TEST(FormatText, CountsLinesAtLineFeeds) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},   {"a", 1},      {"a\n", 1},        {"a\n\n", 2},
      {"\n", 1}, {"a\rb\r", 1}, {"a\r\nb\r\n", 2}, {"a\nb", 2},
  };
  for (const auto& [input, count] : cases) EXPECT_EQ(text::count_lines(input), count) << input;

  text::Lines lines("one\r\ntwo\n\nthree\r");
  std::vector<std::string_view> seen;
  while (auto line = lines.next()) seen.push_back(*line);
  EXPECT_EQ(seen, (std::vector<std::string_view>{"one", "two", "", "three\r"}));
}

TEST(FormatText, MapsCaseByTheFullUnicodeMappings) {
  EXPECT_EQ(text::to_upper("stra\xC3\x9F"
                           "e"),
            "STRASSE");
  EXPECT_EQ(text::to_upper("int. caf\xC3\xA9"), "INT. CAF\xC3\x89");
  EXPECT_EQ(text::to_lower("\xC3\x89T\xC3\x89 MD"), "\xC3\xA9t\xC3\xA9 md");
}

}  // namespace
}  // namespace doroze
