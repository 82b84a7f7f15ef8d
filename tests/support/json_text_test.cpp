#include "support/json_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace doroze {
namespace {

// The library's own compact text, which ours must equal byte for byte.
std::string library_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string all_bytes() {
  std::string text;
  for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
  return text;
}

// A text of `size` bytes with `special` repeated every `every` bytes, so that escapes fall on
// and across the sixteen-byte blocks the writer scans.
std::string spaced(std::size_t size, std::string_view special, std::size_t every) {
  std::string text;
  while (text.size() < size) {
    text += text.size() % every == 0 ? std::string(special) : std::string("x");
  }
  return text;
}

TEST(JsonText, StringsAsTheLibraryWritesThem) {
  const std::string texts[] = {
      "",
      "plain ascii",
      "quote \" backslash \\ slash /",
      "\b\f\n\r\t \x01\x1f\x7f",
      std::string("nul \0 inside", 12),
      "Größe café ∑ 🙂",
      "\xFF",                      // not UTF-8 at all
      "ok \xE2\x82 cut",           // a sequence cut short
      "\xC0\xAF overlong",         // an overlong form
      "\xED\xA0\x80 surrogate",    // a surrogate
      "ends inside \xF0\x9F\x99",  // the text ends inside a sequence
      all_bytes(),
      spaced(15, "\"", 7),
      spaced(16, "\n", 16),
      spaced(17, "\\", 16),
      spaced(33, "\x01", 5),
      spaced(100, "é", 13),
  };
  for (const std::string& text : texts) {
    std::string ours;
    append_json_string(ours, text);
    EXPECT_EQ(ours, library_text(Json(text))) << text;
  }
}

TEST(JsonText, ValuesAsTheLibraryWritesThem) {
  const Json values[] = {
      nullptr,
      true,
      false,
      0,
      -7,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      0.1,
      -0.0,
      1e300,
      100.0,
      std::numeric_limits<double>::quiet_NaN(),
      Json::array(),
      Json::object(),
      Json::parse(R"({"b":[1,{"a":null,"":""}],"a":"x\ny","ü":[[],{}]})"),
      Json{{"html", spaced(200'000, "\"", 9)}, {"toc", Json::array({"a", 1, true})}},
  };
  for (const Json& value : values) {
    std::string ours;
    append_compact(ours, value);
    EXPECT_EQ(ours, library_text(value)) << library_text(value);
  }
}

// The answer built around its largest text, in the text's buffer when that has room and in a
// new one when not, equals the library's text in every case.
TEST(JsonText, AnswerAroundItsLargestText) {
  struct Case {
    const char* what;
    std::string text;
    bool room;
    bool in_place;  // the answer is the text's own buffer
  } cases[] = {
      {"small text", "small \"text\"", true, false},
      {"escapes that outgrow the room", spaced(300'000, "\"", 1), true, false},
      {"escapes at block edges", spaced(300'001, "\n", 16), true, true},
      {"controls", spaced(200'000, "\x02", 20), true, true},
      {"non-ASCII", spaced(200'000, "Größe ", 11), true, true},
      {"not UTF-8", spaced(200'000, "\xFF", 1000), true, false},
      {"no room", spaced(300'000, "\"", 4), false, false},
  };
  for (auto& c : cases) {
    std::string text;
    if (c.room) text.reserve(answer_room(c.text.size()));
    text += c.text;
    const char* buffer = text.data();
    Json data = Json::object();
    data.get_ref<Json::object_t&>().reserve(3);  // growing would copy the text
    data["before"] = "\"a\"";
    data["html"] = std::move(text);
    data["after"] = {1, "b\n"};
    Json value = Json::object();
    value["format"] = "Markdown";
    value["data"] = std::move(data);
    const std::string expected = library_text(value);
    const std::string answer = to_compact(std::move(value));
    EXPECT_EQ(answer, expected) << c.what;
    EXPECT_EQ(answer.data() == buffer, c.in_place) << c.what;
  }
}

}  // namespace
}  // namespace doroze
