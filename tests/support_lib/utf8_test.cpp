/*
 * Checks the error text of check_utf8 and the repair done by lossy_utf8, on short valid and broken
 * strings.
 */
#include "support/utf8.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

// The index counts the bytes before the fault, and the length covers the bytes that could still
// begin a character: in "x", E2, 82, "A" the fault starts at 1 and is 2 bytes long. When the input
// ends inside a character, the message says incomplete and gives no length.
TEST(Utf8, DescribesTheFirstInvalidPlace) {
  struct Case {
    std::string bytes;
    const char* expected;  // nullptr: valid
  };
  const Case cases[] = {
      {"plain ascii", nullptr},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", nullptr},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"x\xE2\x82"
       "A",
       "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // > U+10FFFF
      {"\xF0\x9F\x98"
       "x",
       "invalid utf-8 sequence of 3 bytes from index 0"},
      {"abc\xE2\x82", "incomplete utf-8 byte sequence from index 3"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    auto r = check_utf8(c.bytes);
    if (c.expected == nullptr) {
      EXPECT_TRUE(r.ok()) << c.bytes;
    } else {
      ASSERT_FALSE(r.ok()) << c.expected;
      EXPECT_EQ(r.error(), c.expected);
    }
  }
}

// A character cut short gets one U+FFFD (EF BF BD) as a whole: E2 82 gives one mark, not two.
TEST(Utf8, LossyReplacesEachInvalidSequenceOnce) {
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("a\xE2\x82"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("end\xE2\x82"), "end\xEF\xBF\xBD");
}

}  // namespace
}  // namespace doroze
