#include <gtest/gtest.h>

#include "formats/parsers.hpp"

namespace doroze {
namespace {

TEST(CodeParser, TakesTheLanguageFromTheExtensionWithTextForUnknownOnes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"main.rs", "rust"},     {"MAIN.RS", "rust"},
      {"x.mjs", "javascript"}, {"x.h", "c"},
      {"x.HPP", "cpp"},        {"init.el", "lisp"},
      {"a.svg", "xml"},        {"a.xhtml", "html"},
      {"b.sass", "scss"},      {"c.vim", "viml"},
      {"d.proto", "protobuf"}, {"e.makefile", "makefile"},
      {"Makefile", "text"},    {"notes.txt", "text"},
      {"x.", "text"},          {"C:\\src\\lib.Go", "go"},
      {"/src/a.b/c", "text"},  {"x.rkt", "racket"},
  };
  for (const auto& [path, language] : cases) EXPECT_EQ(code_language(path), language) << path;

  auto parsed = parse_code("fn main() {}\r\n// end\n", "src/main.rs");
  ASSERT_TRUE(parsed.ok());
  const auto& code = std::get<CodeContent>(*parsed);
  EXPECT_EQ(code.language, "rust");
  EXPECT_EQ(code.raw, "fn main() {}\r\n// end\n");
  EXPECT_EQ(code.line_count, 2u);
}

TEST(PlaintextParser, KeepsTheTextUnchangedAndCountsItsLines) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"", 0},
      {"one", 1},
      {"one\n", 1},
      {"one\n\n", 2},
      {"\n", 1},
      {"a\rb\r", 1},
      {"\xEF\xBB\xBFx\r\ny", 2},
  };
  for (const auto& [input, lines] : cases) {
    auto parsed = parse_plaintext(input, "a.txt");
    ASSERT_TRUE(parsed.ok());
    const auto& plain = std::get<PlaintextContent>(*parsed);
    EXPECT_EQ(plain.text, input);
    EXPECT_EQ(plain.line_count, lines) << input;
    EXPECT_EQ(plain.encoding, "utf-8");
  }
}

}  // namespace
}  // namespace doroze
