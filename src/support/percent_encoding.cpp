/*
 * Turns bytes into percent escapes and back; decoding is a single pass, so "%252F" gives "%2F",
 * not "/".
 */
#include "support/percent_encoding.hpp"

#include "support/hex.hpp"
#include "support/utf8.hpp"

namespace doroze {

void append_percent_encoded(std::string& out, unsigned char byte) {
  out += '%';
  append_hex_byte(out, byte, HexCase::Upper);
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: a closing "%2" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]);
      const int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

// Repair comes after decoding, since one character's bytes may be spread over several escapes.
std::string percent_decode_lossy(std::string_view text) { return lossy_utf8(percent_decode(text)); }

}  // namespace doroze
