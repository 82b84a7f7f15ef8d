#include "support/slug.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace doroze {
namespace {

TEST(Slugify, MakesFolderNamesFromTitles) {
  struct Case {
    std::string title, slug;
  };
  const Case cases[] = {
      {"Hello World", "hello-world"},
      {"Hello, World!", "hello--world"},  // the comma run and the space: two hyphens
      {"Tech News: Daily", "tech-news--daily"},
      {"  Leading and trailing  ", "leading-and-trailing"},
      {"A_B-C", "a-b-c"},
      {"Ünïcödé Straße", "ünïcödé-straße"},
      {"!!!", ""},
      {"", ""},
      {"ΟΔΟΣ ΣΟΦΟΣ", "οδος-σοφος"},  // a word-final capital sigma becomes ς
      {"日本語のニュース", "日本語のニュース"},
      {"Tab\there\nand\u00a0nbsp", "tab-here-and-nbsp"},
      {"Emoji 🎉 party", "emoji---party"},  // space, a run of others, space
      {"Roman Ⅻ and ½", "roman-ⅻ-and-½"},  // Nl and No count as digits
      {"Saved", "saved"},                  // the store refuses it as a feed id
      {"a- !b", "a---b"},
  };
  for (const Case& c : cases) EXPECT_EQ(slugify(c.title), c.slug) << c.title;
}

TEST(Slugify, CutsAtSixtyBytesOnACharacterBoundary) {
  const std::string letters(59, 'a');
  EXPECT_EQ(slugify(letters + " x"), letters + "-");  // a cut slug may end with "-"
  EXPECT_EQ(slugify(std::string(80, 'b')), std::string(60, 'b'));
  // "é" is two bytes: 59 + 2 would pass 60, so the cut falls before it.
  const std::string cut = slugify(letters + "é");
  EXPECT_EQ(cut, letters);
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "é";
  EXPECT_EQ(slugify(thirty + "é"), thirty);
}

TEST(LoweredCodePoints, MapsByTheFullLanguageNeutralRules) {
  const std::pair<std::string_view, std::u32string> cases[] = {
      {"", U""},
      {"MiXeD 1", U"mixed 1"},
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x9F",
       U"\u03BF\u03B4\u03BF\u03C2 \u03C3\u03BF"},  // final sigma
      {"\xC4\xB0", U"i\u0307"},                    // İ lower-cases to two code points
      {"\xF0\x9F\x8E\x89", U"\U0001F389"},         // beyond the BMP: one code point
      {"a\xFF"
       "b\xC3",
       U"a\uFFFDb\uFFFD"},  // an invalid byte, a cut character
  };
  for (const auto& [text, lowered] : cases) {
    EXPECT_EQ(lowered_code_points(text), lowered) << testing::PrintToString(std::string(text));
  }
}

TEST(EntryStem, JoinsTheDayAndTheSlug) {
  EXPECT_EQ(entry_stem("Hello World", std::string("2024-03-05T10:00:00+00:00")),
            "2024-03-05-hello-world");
  EXPECT_EQ(entry_stem("Hello World", std::nullopt), "undated-hello-world");
  EXPECT_EQ(entry_stem("Hello World", std::string("2024-03")), "undated-hello-world");
  EXPECT_EQ(entry_stem("!!!", std::string("2024-03-05T10:00:00+00:00")), "2024-03-05-");
  EXPECT_EQ(entry_stem("x", std::string("2024-03-05")), "2024-03-05-x");
  // Ten bytes that end inside a character are no day.
  EXPECT_EQ(entry_stem("x", std::string("2024-03-0é…")), "undated-x");
}

}  // namespace
}  // namespace doroze
