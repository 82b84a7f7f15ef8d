#include "support/name_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace doroze {
namespace {

using namespace std::string_literals;

// Which names travel to the page as they stand, and how the others are written in a log line:
// the valid characters as they are, each other byte as \xNN.
TEST(NameText, OnlyUtf8WithoutNulTravelsAndTheRestIsEscapedByteByByte) {
  struct Case {
    std::string name;
    bool travels;
    std::string escaped;
  } cases[] = {
      {"notes.md", true, "notes.md"},
      {"", true, ""},
      {"bad\xEF\xBF\xBD\xEF\xBF\xBD.md", true, "bad\xEF\xBF\xBD\xEF\xBF\xBD.md"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"bad\xFF\xFE.md", false, "bad\\xff\\xfe.md"},
      {"dir\xFF"
       "bad",
       false, "dir\\xffbad"},
      {"\xC0\x80", false, "\\xc0\\x80"},           // an overlong NUL
      {"\xED\xA0\x80", false, "\\xed\\xa0\\x80"},  // a surrogate
      {"cut\xE2\x82", false, "cut\\xe2\\x82"},     // a character cut short at the end
      {"a\xE2\x82z\xC3\xA9", false, "a\\xe2\\x82z\xC3\xA9"},
      {"nul\0.md"s, false, "nul\\x00.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(name_can_travel(c.name), c.travels);
    EXPECT_EQ(escaped_name(c.name), c.escaped);
    EXPECT_EQ(travelling_path(c.name).has_value(), c.travels);
  }
}

}  // namespace
}  // namespace doroze
