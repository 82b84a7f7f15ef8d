#include "support/json.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

TEST(StrictJson, RefusesWhatLenientReadersAccept) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case refused[] = {
      {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}"},
      {"duplicate key", R"({"a":1,"a":2})"},
      {"nested duplicate key", R"({"x":{"a":1,"b":2,"a":3}})"},
      {"trailing data", R"({"a":1} x)"},
      {"second value", R"({"a":1}{})"},
      {"invalid utf-8", "{\"a\":\"\xC3\x28\"}"},
      {"comment", "{\"a\":1 /* no */}"},
      {"empty", ""},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(parse_strict(c.text).ok()) << c.name;
  }
  EXPECT_NE(parse_strict(R"({"a":1,"a":2})").error().find("duplicate field `a`"),
            std::string::npos);
}

TEST(StrictJson, AcceptsSameKeyInSiblingObjectsAndTrailingWhitespace) {
  auto value = parse_strict("{\"x\":{\"a\":1},\"y\":{\"a\":2}}\n  ");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ((*value)["y"]["a"], 2);
}

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Values are copied and compared by recursion, so the reader must refuse deep nesting before it
// builds anything; the fault names the bracket that went one level too deep.
TEST(StrictJson, RefusesNestingBeyondTheLimitWithoutBuildingIt) {
  struct Case {
    std::string text;
    bool ok;
    std::size_t fault_byte = 0;
  };
  const Case cases[] = {
      {nested_arrays(kMaxJsonNesting), true},
      {nested_arrays(kMaxJsonNesting + 1), false, kMaxJsonNesting},
      {"{\"x\":" + nested_arrays(kMaxJsonNesting), false, 5 + kMaxJsonNesting - 1},
      // Far deeper than any stack holds: refused as quickly as the limit is reached.
      {"{\"x\": " + nested_arrays(1'000'000) + "}", false, 6 + kMaxJsonNesting - 1},
      {"{\"x\": " + std::string(1'000'000, '[') + "}", false, 6 + kMaxJsonNesting - 1},
      // Brackets inside strings do not count.
      {"[\"" + std::string(1000, '[') + "\"]", true},
  };
  for (const Case& c : cases) {
    const JsonTree tree = read_json_tree(c.text);
    EXPECT_EQ(!tree.fault, c.ok) << c.text.substr(0, 40);
    if (c.ok || !tree.fault) continue;
    EXPECT_EQ(tree.fault->kind, JsonFault::Kind::kTooDeep);
    EXPECT_EQ(tree.fault->byte, c.fault_byte);
    EXPECT_EQ(parse_strict(c.text).error(), "nesting deeper than 128 levels");
  }
}

// Objects are read by appending; repeated keys are looked for once per object.
TEST(StrictJson, ReadsObjectsWithManyKeysInOrder) {
  constexpr int kKeys = 300'000;
  std::string text = "{";
  for (int i = kKeys; i > 0; --i)
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text.back() = '}';
  auto read = parse_strict(text);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), std::size_t{kKeys});
  EXPECT_EQ(read->begin().key(), "k300000");  // the text's order, not the keys' order
  EXPECT_EQ((*read)["k1"], 1);

  // A repeat among many keys is still found, and the one reported is the first in the text.
  text.back() = ',';
  text += R"("inner":{"b":1,"b":2},"k7":0})";
  EXPECT_EQ(parse_strict(text).error(), "duplicate field `b`");
  // A syntax error later in the text goes before a repeat.
  EXPECT_NE(parse_strict(R"({"a":1,"a":2,})").error().find("syntax error"), std::string::npos);
}

TEST(StrictJson, RepeatedKeysCanKeepTheirFirstPlaceAndLastValue) {
  const JsonTree tree = read_json_tree(R"({"a":1,"b":{"x":1,"x":[2]},"a":3,"c":4,"a":5})",
                                       JsonReading{.repeated_keys_keep_last = true});
  ASSERT_FALSE(tree.fault);
  EXPECT_EQ(to_compact(tree.value), R"({"a":5,"b":{"x":[2]},"c":4})");
}

TEST(StrictJson, FaultsTellSyntaxFromNumbersAndGiveTheirPlace) {
  const JsonTree syntax = read_json_tree(R"({"a": x})");
  ASSERT_TRUE(syntax.fault);
  EXPECT_EQ(syntax.fault->kind, JsonFault::Kind::kSyntax);
  EXPECT_EQ(syntax.fault->byte, 6u);
  const JsonTree range = read_json_tree(R"([1e999999])");
  ASSERT_TRUE(range.fault);
  EXPECT_EQ(range.fault->kind, JsonFault::Kind::kNumberRange);
}

TEST(JsonWriting, PrettyIsTwoSpacesWithoutFinalNewlineAndKeepsOrder) {
  Json v = Json::object();
  v["zeta"] = 1;
  v["alpha"] = Json::array({true, nullptr});
  v["empty"] = Json::array();
  v["text"] = "ümlaut";
  EXPECT_EQ(to_pretty(v),
            "{\n  \"zeta\": 1,\n  \"alpha\": [\n    true,\n    null\n  ],\n  \"empty\": [],\n"
            "  \"text\": \"ümlaut\"\n}");
  EXPECT_EQ(to_compact(v), R"({"zeta":1,"alpha":[true,null],"empty":[],"text":"ümlaut"})");
}

TEST(JsonWriting, FloatsHaveNoNoise) {
  EXPECT_EQ(to_compact(f32_json(0.8f)), "0.8");
  EXPECT_EQ(to_compact(f32_json(1.0f)), "1.0");
  EXPECT_EQ(to_compact(f32_json(0.1f)), "0.1");
  EXPECT_EQ(to_compact(f32_json(0.33333334f)), "0.33333334");
}

}  // namespace
}  // namespace doroze
