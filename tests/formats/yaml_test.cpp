#include <gtest/gtest.h>

#include "formats/parsers.hpp"

namespace doroze {
namespace {

// "ok N" with the document count, or the error text.
std::string outcome(std::string_view input) {
  auto parsed = parse_yaml(input, "a.yaml");
  if (!parsed) return parsed.error();
  const auto& yaml = std::get<YamlContent>(*parsed);
  EXPECT_EQ(yaml.raw, input);
  return "ok " + std::to_string(yaml.documents);
}

bool fails(std::string_view input) {
  return outcome(input).starts_with("parse error: Invalid YAML: ");
}

TEST(YamlParser, CountsDocumentMarkersAndValidatesOnlyTheFirstDocument) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a: 1\nb: [1, 2]\n", "ok 1"},
      {"---\na: 1\n", "ok 1"},
      {"---\na: 1\n---\nb: [unclosed\n", "ok 2"},  // the second document is not read
      {"  \n---\na: 1\n--- \nb: 2\n---\n", "ok 3"},
      {"---   \r\na: 1\r\n---\r\nb: 2\r\n", "ok 2"},
      {"\xEF\xBB\xBF"
       "a: 1\n",
       "ok 1"},
      {"---\n", "ok 1"},
      {"key: value # comment\n", "ok 1"},
      {"a: &x [1, 2]\nb: *x\n", "ok 1"},
      {"? [1, 2]\n: a\n? [1, 3]\n: b\n", "ok 1"},
      {"1: a\n\"1\": b\n", "ok 1"},  // the number and the string differ
      // One marker between two documents: the reader stops where the second begins.
      {"a: 1\n---\nb: 2\n", "ok 1"},
      {"a: 1\n---\nb: [unclosed\n", "ok 1"},
      {"--- # comment\na: 1\n--- !tag\nb: 2\n", "ok 1"},  // neither marker line counts
      // Comment, blank and directive lines before the first marker are the top of the file.
      {"# licence\n---\na: 1\n---\nb: 2\n", "ok 2"},
      {"# a\n\n  # b\r\n---\na: 1\n---\nb: [unclosed\n---\nc: 3\n", "ok 3"},
      {"%YAML 1.1\n---\na: 1\n---\nb: 2\n", "ok 2"},
      {"# header\na: 1\n---\nb: 2\n---\nc: 3\n", "ok 2"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(outcome(input), expected) << input;
}

TEST(YamlParser, RefusesTextsWithoutAValidFirstDocument) {
  const std::string_view failing[] = {
      "",
      "   \n",
      "# only a comment\n",
      "---\n---\na: 1\n",  // the text to validate is empty
      "# header\n---\n---\na: 1\n",
      "# header\n---\na: [1\n---\nb: 2\n",
      "a: [1, 2\n",
      "a: [1\n---\nb: 2\n",  // the first of two documents is not valid
      "a: 1\n...\nb: 2\n",   // after an end marker a document needs its start marker
      "a: b: c\n",
      "\tkey: tab-indented\n",
      "a: 1\na: 2\n",
      "{x: 1, y: 2, x: 3}\n",
      "? [1, 2]\n: a\n? [1, 2]\n: b\n",
      "0x10: a\n16: b\n",
      "true: a\nTrue: b\n",
      "~: a\nnull: b\n",
      "a: &x 1\nb: *y\n",
      "a: *x\n",
  };
  for (const std::string_view input : failing) EXPECT_TRUE(fails(input)) << input;
  EXPECT_EQ(outcome("a: 1\na: 2\n"),
            "parse error: Invalid YAML: duplicate key `a` at line 2 column 1");
  EXPECT_EQ(outcome(""), "parse error: Invalid YAML: the text holds no YAML document");
}

TEST(YamlParser, LimitsNestingAndAliasExpansion) {
  EXPECT_EQ(outcome(std::string(128, '[') + std::string(128, ']')), "ok 1");
  EXPECT_TRUE(fails(std::string(129, '[') + std::string(129, ']')));
  EXPECT_TRUE(fails(std::string(100'000, '[')));
  // Aliases that nest an anchor inside itself again and again exceed the depth, expanded.
  std::string deep = "a0: &a0 [x]\n";
  for (int i = 1; i < 200; ++i) {
    deep += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) +
            "]\n";
  }
  EXPECT_TRUE(fails(deep));
  // A billion laughs.
  std::string laughs = "l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int i = 1; i < 10; ++i) {
    laughs += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) laughs += (k ? ", *l" : "*l") + std::to_string(i - 1);
    laughs += "]\n";
  }
  EXPECT_TRUE(outcome(laughs).find("repetition limit") != std::string::npos) << outcome(laughs);
}

TEST(YamlParser, FailsOnInvalidUtf8) {
  EXPECT_EQ(outcome("a: \xFF\n"), "encoding error: invalid utf-8 sequence of 1 bytes from index 3");
}

}  // namespace
}  // namespace doroze
