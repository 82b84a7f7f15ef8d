/*
 * Decodes one character reference, by name through the entity table or by number, read in base 10
 * or 16 and written as UTF-8.
 */
#include <charconv>
#include <cstdint>

#include "formats/markdown_entities.hpp"
#include "support/utf8.hpp"

namespace doroze::markdown {

bool append_decoded_entity(std::string& out, std::string_view reference) {
  // With three bytes at least, inner is never empty and its front() is valid.
  if (reference.size() < 3 || reference.front() != '&' || reference.back() != ';') return false;
  const std::string_view inner = reference.substr(1, reference.size() - 2);
  if (inner.front() != '#') {
    const auto text = named_entity(inner);
    if (!text) return false;
    out += *text;
    return true;
  }
  std::string_view digits = inner.substr(1);
  int base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // The limits count leading zeros and keep the value at 9,999,999 or 0xFFFFFF at most, well
  // within 32 bits.
  if (digits.empty() || digits.size() > (base == 10 ? 7u : 6u)) return false;
  std::uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars stops at the first non-digit, so "12a" in base 10 leaves end at the "a" and is
  // refused.
  if (error != std::errc{} || end != digits.data() + digits.size()) return false;
  // NUL, surrogates and values past the last code point are written as the
  // replacement character, as HTML does.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
  append_utf8(out, static_cast<char32_t>(value));
  return true;
}

}  // namespace doroze::markdown
