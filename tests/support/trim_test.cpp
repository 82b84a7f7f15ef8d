/*
 * Checks text::trim, trim_start and trim_end on chosen strings first, then on every Unicode scalar
 * value, encoded with append_utf8 and compared with a fixed list of 25 code points.
 */
#include "support/trim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "support/utf8.hpp"

namespace doroze {
namespace {

TEST(Trim, TrimsUnicodeWhiteSpaceButNotTheByteOrderMark) {
  EXPECT_EQ(text::trim(" \t\v\f\r\n\xC2\xA0\xE3\x80\x80x y\xE2\x80\x83 "), "x y");
  EXPECT_EQ(text::trim("\xEF\xBB\xBF x "), "\xEF\xBB\xBF x");
  EXPECT_EQ(text::trim("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero width space is not white space
  EXPECT_EQ(text::trim("   "), "");
  EXPECT_EQ(text::trim_start("  a  "), "a  ");
  EXPECT_EQ(text::trim_end("  a  "), "  a");
}

TEST(Trim, RemovesExactlyTheWhiteSpaceCharacters) {
  // The White_Space property: every reader trims these 25 and nothing else.
  constexpr std::array<char32_t, 25> kWhiteSpace = {
      0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
      0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form, so there is nothing to encode.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    append_utf8(one, c);
    // White space between two other characters must stay: for U+0020 the framed text is "a a",
    // which trim has to give back whole, while trim_start of " a" gives "a".
    const std::string framed = "a" + one + "a";
    const bool white = std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end();
    ASSERT_EQ(text::trim(one).empty(), white) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(text::trim_start(one + "a"), white ? "a" : one + "a");
    ASSERT_EQ(text::trim_end("a" + one), white ? "a" : "a" + one);
    ASSERT_EQ(text::trim(framed), framed);
  }
}

}  // namespace
}  // namespace doroze
