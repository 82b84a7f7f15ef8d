/*
 * Strips Unicode white space from either end of a text by matching UTF-8 bytes directly, one
 * character per step, without decoding. The trims return narrower views of the caller's bytes and
 * copy nothing.
 */
#include "formats/markdown_whitespace.hpp"

#include <cstdint>

namespace doroze::markdown {
namespace {

// Length of the White_Space character that starts `text`, or 0.
std::size_t leading_space_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (text.empty()) return 0;
  const std::uint8_t b0 = byte(0);
  if (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  // Two-byte forms: C2 85 is U+0085 and C2 A0 is U+00A0, the no-break space.
  if (b0 == 0xC2 && text.size() >= 2) {
    return (byte(1) == 0x85 || byte(1) == 0xA0) ? 2 : 0;
  }
  if (text.size() < 3) return 0;
  const std::uint8_t b1 = byte(1);
  const std::uint8_t b2 = byte(2);
  if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;  // U+1680
  if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;  // U+3000
  if (b0 == 0xE2) {
    if (b1 == 0x80) {
      // U+2000..U+200A, U+2028, U+2029, U+202F
      if (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
      return 0;
    }
    if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  }
  return 0;
}

// Length of the White_Space character that ends `text`, or 0.
std::size_t trailing_space_length(std::string_view text) {
  if (text.empty()) return 0;
  const auto last = static_cast<std::uint8_t>(text.back());
  if (last < 0x80) return leading_space_length(text.substr(text.size() - 1));
  // The last byte alone does not show where its character starts, so suffixes of 2 and 3 bytes are
  // tried. The match must fill the whole suffix: for " é" (20 C3 A9) the 3-byte suffix starts with
  // a space of length 1, not 3, so é is kept.
  for (std::size_t length : {2u, 3u}) {
    if (text.size() >= length &&
        leading_space_length(text.substr(text.size() - length)) == length) {
      return length;
    }
  }
  return 0;
}

}  // namespace

std::string_view trim_start(std::string_view text) {
  while (const std::size_t n = leading_space_length(text)) text.remove_prefix(n);
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (const std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
  return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace doroze::markdown
