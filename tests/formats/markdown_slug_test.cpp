#include "formats/markdown_slug.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

TEST(HeadingSlug, LowerCasesAndJoinsAlphanumericRuns) {
  const std::pair<std::string, std::string> cases[] = {
      {"Hello, World!", "hello-world"},
      {"snake_case and kebab-case", "snake-case-and-kebab-case"},
      {"Größe 2", "größe-2"},
      {"!!!", ""},
      {"", ""},
      {"  --Leading and trailing--  ", "leading-and-trailing"},
      {"C++ & Rust: 2024", "c-rust-2024"},
      {"ΟΔΟΣ ΣΟΦΙΑΣ", "οδος-σοφιας"},  // final sigma at the end of each word
      // One capital becomes two characters; the combining dot is no letter.
      {"\u0130stanbul", "i-stanbul"},
      {"x² ½ Ⅻ", "x²-½-ⅻ"},  // numeric signs stay
      {"日本語のテキスト", "日本語のテキスト"},
      {"Café déjà vu", "café-déjà-vu"},
      {"emoji 🎉 party", "emoji-party"},
      {"tab\tand\nnewline", "tab-and-newline"},
  };
  for (const auto& [text, slug] : cases) EXPECT_EQ(heading_slug(text), slug) << text;
}

}  // namespace
}  // namespace doroze
