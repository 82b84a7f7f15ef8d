/*
 * Checks that render_json accepts exactly one strict JSON value, rewrites it indented with sorted
 * keys, and reports its input size and nesting depth. The tests go through render(), which folds
 * success and failure into one struct, so accepted and refused inputs are compared the same way.
 * Separate tables cover layout, numbers and error positions, with further tests for string escapes
 * and the depth limit.
 */
#include <gtest/gtest.h>

#include "formats/json_document.hpp"
#include "formats/parsers.hpp"

namespace doroze {
namespace {

struct Rendered {
  // Holds the rewritten value, or "ERROR " and the message when the input was refused.
  std::string raw;
  std::uint32_t size_bytes = 0;
  std::uint32_t depth = 0;
};

// Does not expect success, since refusals are tested through it as well; a refused input gives
// zero for size and depth.
Rendered render(std::string_view input) {
  auto parsed = render_json(input, "doc.json");
  if (!parsed) return {"ERROR " + parsed.error(), 0, 0};
  const auto& json = std::get<JsonContent>(*parsed);
  return {json.raw, json.size_bytes, json.depth};
}

TEST(JsonParser, RewritesTheValuePrettyWithSortedKeysAndMeasuresItsDepth) {
  struct Case {
    std::string_view input;
    std::string_view raw;
    std::uint32_t depth;
  };
  // A scalar has depth 0 and each enclosing array or object adds one, empty ones included: in the
  // last row the outer array, the inner array, the object and its empty array make 4.
  const Case cases[] = {
      {"42", "42", 0},
      {" \"text\"\r\n", R"("text")", 0},
      {"true", "true", 0},
      {"null", "null", 0},
      {"[]", "[]", 1},
      {"{}", "{}", 1},
      {"[[]]", "[\n  []\n]", 2},
      {R"({"a":{"n":1}})", "{\n  \"a\": {\n    \"n\": 1\n  }\n}", 2},
      {R"({"b":1,"a":2})", "{\n  \"a\": 2,\n  \"b\": 1\n}", 1},
      // Of a key given twice the last value wins, and only it counts for the depth.
      {R"({"k":[[[1]]],"k":"x"})", "{\n  \"k\": \"x\"\n}", 1},
      {R"({"b":1,"a":2,"b":3,"a":4})", "{\n  \"a\": 4,\n  \"b\": 3\n}", 1},
      // Keys order by their UTF-8 bytes.
      {R"({"é":1,"z":2,"A":3})", "{\n  \"A\": 3,\n  \"z\": 2,\n  \"é\": 1\n}", 1},
      {"[1,[2,{\"x\":[]}]]", "[\n  1,\n  [\n    2,\n    {\n      \"x\": []\n    }\n  ]\n]", 4},
  };
  for (const Case& c : cases) {
    const Rendered r = render(c.input);
    EXPECT_EQ(r.raw, c.raw) << c.input;
    EXPECT_EQ(r.depth, c.depth) << c.input;
    // The size is that of the input as given, not of the rewritten text: the nine bytes of "
    // \"text\"\r\n" count in full though only six are printed.
    EXPECT_EQ(r.size_bytes, c.input.size()) << c.input;
  }
  // Two quotes and the two bytes of "é" make 4, so bytes are counted, not characters.
  EXPECT_EQ(render("\"\xC3\xA9\"").size_bytes, 4u);
}

TEST(JsonParser, WritesNumbersAsIntegersOrShortestDoubles) {
  // Integers stay exact from the lowest signed to the highest unsigned 64-bit value; one step
  // beyond either end they become doubles. "-0" is a double too, as no integer can hold its sign.
  // A fraction or exponent always makes a double, hence "100.0" for "1e2". Plain notation runs
  // from 0.00001 to below 1e16. Too small a number becomes zero, while too large a one is refused
  // in the error table further down.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0", "0"},
      {"-7", "-7"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"-0", "-0.0"},
      {"1.50", "1.5"},
      {"1e2", "100.0"},
      {"1E+2", "100.0"},
      {"0.1", "0.1"},
      {"123456789.125", "123456789.125"},
      {"1e15", "1000000000000000.0"},
      {"1e16", "1e16"},
      {"0.0001", "0.0001"},
      {"0.00001", "0.00001"},
      {"0.000001", "1e-6"},
      {"-2.5e-7", "-2.5e-7"},
      {"1.7976931348623157e308", "1.7976931348623157e308"},
      {"5e-324", "5e-324"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
  };
  for (const auto& [input, raw] : cases) EXPECT_EQ(render(input).raw, raw) << input;
}

TEST(JsonParser, WritesStringsEscapingOnlyQuotesBackslashesAndControls) {
  EXPECT_EQ(render(R"("a\"b\\c\/d\u00e9\n\t\b\f\r\u0001\u001F\u007f\ud83d\ude00")").raw,
            "\"a\\\"b\\\\c/d\xC3\xA9\\n\\t\\b\\f\\r\\u0001\\u001f\x7f\xF0\x9F\x98\x80\"");
  EXPECT_EQ(render("\"\xE2\x80\xA8<>&\"").raw, "\"\xE2\x80\xA8<>&\"");
}

TEST(JsonParser, RefusesWhatIsNotOneStrictValueNamingLineAndColumn) {
  // Errors in a number point at its first character, so "[-1e309]" gives column 2; escape errors
  // point at the backslash; input that ends too early points one past its last character. Columns
  // count characters, not bytes: in the last row the "x" is at column 7, though it is the ninth
  // byte.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "expected a value at line 1 column 1"},
      {"   ", "expected a value at line 1 column 4"},
      {"[1,]", "expected a value at line 1 column 4"},
      {"{\"a\":1,}", "expected a string key at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "expected a string key at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1}\n{\"b\":2}\n", "unexpected characters after the value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected a value at line 1 column 1"},
      {"// c\n1", "expected a value at line 1 column 1"},
      {"[\n  1,\n  tru]", "expected a value at line 3 column 3"},
      {"nan", "expected a value at line 1 column 1"},
      {"01", "unexpected characters after the value at line 1 column 2"},
      {"1.", "invalid number at line 1 column 1"},
      {"-", "invalid number at line 1 column 1"},
      {"1e", "invalid number at line 1 column 1"},
      {"+1", "expected a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 1"},
      {"[-1e309]", "number out of range at line 1 column 2"},
      {"\"abc", "end of input inside a string at line 1 column 5"},
      {"\"a\tb\"", "control character in a string at line 1 column 3"},
      {R"("\x")", "invalid escape at line 1 column 2"},
      {R"("\u12G4")", "invalid \\u escape at line 1 column 2"},
      {R"("\ud800")", "unpaired surrogate in a \\u escape at line 1 column 2"},
      {R"("\udc00\ud800")", "unpaired surrogate in a \\u escape at line 1 column 2"},
      {R"("\ud800\u0041")", "unpaired surrogate in a \\u escape at line 1 column 2"},
      {"[1", "end of input inside an array at line 1 column 3"},
      {"{\"a\":1", "end of input inside an object at line 1 column 7"},
      {"[\"\xC3\xA9\xC3\xA9\" x]", "expected `,` or `]` at line 1 column 7"},
  };
  for (const auto& [input, description] : cases) {
    // render() adds "ERROR " and the rest of the prefix comes from the parser, so the table lists
    // only the part that varies.
    EXPECT_EQ(render(input).raw, "ERROR parse error: Invalid JSON: " + std::string(description))
        << input;
  }
}

TEST(JsonParser, AllowsNestingOf127LevelsAndRefusesThe128th) {
  const auto nested = [](std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
  };
  EXPECT_EQ(render(nested(127)).depth, 127u);
  // Column 128 is the first bracket beyond the limit, so parsing stops there and never reaches the
  // closing brackets.
  EXPECT_EQ(render(nested(128)).raw,
            "ERROR parse error: Invalid JSON: nesting deeper than 127 levels at line 1 column 128");
  // A deep but refused input costs no stack: far deeper still fails the same way.
  EXPECT_EQ(render(std::string(1'000'000, '{')).raw.substr(0, 60),
            "ERROR parse error: Invalid JSON: expected a string key at li");
  // The run of "{" above fails at its second character, where a string key must stand; only a run
  // of "[" gets as far as the depth limit.
  EXPECT_EQ(render(std::string(1'000'000, '[')).raw,
            "ERROR parse error: Invalid JSON: nesting deeper than 127 levels at line 1 column 128");
}

TEST(JsonParser, AcceptsJsonLinesHoldingOneValue) {
  // The line break after the value is allowed; a second value on the next line is refused, as the
  // error table shows.
  EXPECT_EQ(render("{\"a\":1}\n").raw, "{\n  \"a\": 1\n}");
}

}  // namespace
}  // namespace doroze
