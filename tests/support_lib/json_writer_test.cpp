/*
 * Holds to_pretty and to_compact to the bytes that the JSON library's own dump gives for the same
 * value. One test uses chosen values, such as integer limits, escapes, broken UTF-8 and NaN; the
 * other builds random documents with random_value. Both hand their values to expect_library_bytes.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/json.hpp"

namespace doroze {
namespace {

// The writer must give the JSON library's own bytes, for the pretty and the compact form.
void expect_library_bytes(const Json& value) {
  // The replace handler is needed because some values hold bytes that are not UTF-8: with the
  // default strict handler dump would throw instead of writing U+FFFD.
  EXPECT_EQ(to_pretty(value), value.dump(2, ' ', false, Json::error_handler_t::replace));
  EXPECT_EQ(to_compact(value), value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

TEST(JsonWriter, WritesTheLibrarysBytesForEveryKindOfValue) {
  const Json values[] = {
      Json::parse(R"({"a": [], "b": {}, "c": [1, [2, {}], {"d": null}], "e": true, "f": false})"),
      Json::parse(R"([-9223372036854775808, 18446744073709551615, 0, -1])"),
      Json::parse(R"([0.0, -1.0, 0.8, 1e39, 1e-05, 123456789012345678.0, 2.5e-300])"),
      Json(std::string("quote \" backslash \\ \b\f\n\r\t \x01\x1f\x7f é \xF0\x9F\x98\x80")),
      // Not UTF-8: repaired the library's way.
      Json(std::string("bad \xC3\x28 \xFF end \xE2\x82")),
      Json::object({{"k\ney \x02", Json::array({"", Json::object()})}}),
      Json(nullptr),
      Json(std::nan("")),
  };
  for (const Json& value : values) expect_library_bytes(value);
}

// Random documents of every value kind, nested a few levels.
Json random_value(std::mt19937& rng, int depth) {
  // From depth 4 on only kinds 0 to 5 are drawn, which hold no children, so the recursion ends: at
  // most four containers lie inside each other.
  const int kind = std::uniform_int_distribution<int>(0, depth > 3 ? 5 : 7)(rng);
  switch (kind) {
    case 0:
      return nullptr;
    case 1:
      return rng() % 2 == 0;
    case 2:
      // A 32-bit draw less 2^31 gives -2147483648 to 2147483647, so both signs occur.
      return static_cast<std::int64_t>(rng()) - (1ll << 31);
    case 3:
      return std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 80) - 40);
    case 4: {  // ASCII with control characters, and two- to four-byte characters
      static const char* const kWide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
      std::string text;
      for (std::uint32_t n = rng() % 12; n > 0; --n) {
        if (rng() % 5 == 0) {
          text += kWide[rng() % 3];
        } else {
          text += static_cast<char>(rng() % 128);
        }
      }
      return text;
    }
    case 5: {  // any bytes
      std::string text;
      for (std::uint32_t n = rng() % 12; n > 0; --n) text += static_cast<char>(rng() % 256);
      return text;
    }
    case 6: {
      Json list = Json::array();
      for (std::uint32_t n = rng() % 4; n > 0; --n) list.push_back(random_value(rng, depth + 1));
      return list;
    }
    default: {
      Json object = Json::object();
      for (std::uint32_t n = rng() % 4; n > 0; --n) {
        // Keys run from 0 to 99 and may repeat; a later value then replaces the earlier one.
        object[std::to_string(rng() % 100)] = random_value(rng, depth + 1);
      }
      return object;
    }
  }
}

TEST(JsonWriter, MatchesTheLibraryOnRandomDocuments) {
  // The fixed seed lets a failing document come back on the next run.
  std::mt19937 rng(20260101);
  for (int i = 0; i < 2000; ++i) expect_library_bytes(random_value(rng, 0));
}

}  // namespace
}  // namespace doroze
