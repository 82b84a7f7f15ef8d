/*
 * Checks that parse_strict refuses documents with repeated keys, trailing data, comments or bad
 * UTF-8, and that to_pretty, to_compact and f32_json lead to exact bytes.
 */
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
  // The error has to name the repeated key; only a part of the message is compared, so the text
  // around it may change.
  EXPECT_NE(parse_strict(R"({"a":1,"a":2})").error().find("duplicate field `a`"),
            std::string::npos);
}

TEST(StrictJson, AcceptsSameKeyInSiblingObjectsAndTrailingWhitespace) {
  auto value = parse_strict("{\"x\":{\"a\":1},\"y\":{\"a\":2}}\n  ");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ((*value)["y"]["a"], 2);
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

// A float widened to double would show its rounding: 0.8f becomes 0.800000011920929. The expected
// texts are the short digits that read back as the same float, so 0.33333334f keeps eight of them,
// and 1.0f keeps its ".0".
TEST(JsonWriting, FloatsHaveNoNoise) {
  EXPECT_EQ(to_compact(f32_json(0.8f)), "0.8");
  EXPECT_EQ(to_compact(f32_json(1.0f)), "1.0");
  EXPECT_EQ(to_compact(f32_json(0.1f)), "0.1");
  EXPECT_EQ(to_compact(f32_json(0.33333334f)), "0.33333334");
}

}  // namespace
}  // namespace doroze
