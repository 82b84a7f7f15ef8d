/*
 * Moves in from either end of a text one character at a time, testing ASCII directly and asking
 * ICU about the rest. The results are views into the caller's bytes, which must outlive them.
 */
#include "support/trim.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace doroze::text {
namespace {

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!is_ascii_white_space(c)) break;
      ++i;
      continue;
    }
    std::size_t next = i;
    UChar32 cp = 0;
    // The unsafe macros check neither bounds nor well-formedness, so a sequence cut short could be
    // read past the view's end.
    U8_NEXT_UNSAFE(text.data(), next, cp);
    if (!u_isUWhiteSpace(cp)) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c < 0x80) {
      if (!is_ascii_white_space(c)) break;
      --end;
      continue;
    }
    std::size_t start = end;
    UChar32 cp = 0;
    U8_PREV_UNSAFE(text.data(), start, cp);
    if (!u_isUWhiteSpace(cp)) break;
    // Moved only after the test, so a character that is not white space stays whole.
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace doroze::text
