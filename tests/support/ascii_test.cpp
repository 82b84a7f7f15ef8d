/*
 * Pins down searching and case changing that treat only the ASCII letters as having case, leaving
 * other bytes of UTF-8 text as they are. The search cases form a table of text, needle, start and
 * expected position, with npos for no match.
 */
#include "support/ascii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace doroze {
namespace {

using namespace std::string_view_literals;

TEST(Ascii, FindsIgnoringCase) {
  constexpr std::size_t npos = std::string_view::npos;
  struct Case {
    std::string_view text, needle;
    std::size_t from, at;
  };
  // Positions count from the start of the text, not from `from`: searching "abAB" from 1 gives 2.
  // An empty needle is found at `from` up to the text's length, so 3 works for "abc" and 4 does
  // not.
  const Case cases[] = {
      {"", "", 0, 0},
      {"", "a", 0, npos},
      {"abc", "", 3, 3},
      {"abc", "", 4, npos},
      {"<HTML><body>", "<html", 0, 0},
      {"<!doctype html><HtMl>", "<html", 0, 15},
      {"xx</SCRIPT>", "</script", 0, 2},
      {"</script></SCRIPT>", "</script", 1, 9},
      {"aaaA", "AA", 1, 1},
      {"abAB", "ab", 1, 2},
      {"Ab", "abc", 0, npos},               // the needle runs past the end
      {"ab", "ab", 3, npos},                // from past the end
      {"Straße STRASSE", "strasse", 0, 8},  // only A-Z and a-z change case
      {"STRAẞE", "straße", 0, npos},
      {"\xC3\xA9\xC3\x89", "\xC3\x89", 0, 2},  // other bytes match only themselves
      {"a\0B"sv, "\0b"sv, 0, 1},
  };
  for (const auto& [text, needle, from, at] : cases) {
    EXPECT_EQ(find_ignoring_ascii_case(text, needle, from), at)
        << testing::PrintToString(std::string(text)) << " / " << std::string(needle) << " from "
        << from;
  }
  // Also requires the search to be usable in constant expressions.
  static_assert(find_ignoring_ascii_case("One TWO", "two") == 4);
}

TEST(Ascii, ChangesTheCaseOfLettersOnly) {
  EXPECT_EQ(ascii_lower(std::string_view("MiXeD 123 \xC3\x89")), "mixed 123 \xC3\x89");
  EXPECT_EQ(ascii_upper(std::string_view("MiXeD 123 \xC3\xA9")), "MIXED 123 \xC3\xA9");
  EXPECT_EQ(ascii_upper(std::string_view("")), "");
}

}  // namespace
}  // namespace doroze
