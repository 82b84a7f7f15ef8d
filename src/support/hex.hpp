#pragma once
// Hexadecimal digits: their values for the percent and \u escapes the readers decode, and the
// two digits of a byte for the escapes the writers make.

#include <string>

namespace doroze {

// 0 to 15, or -1 for a character that is not a hexadecimal digit.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class HexCase { Lower, Upper };

// The digit of the value 0 to 15.
constexpr char hex_digit(unsigned value, HexCase letters = HexCase::Lower) {
  return (letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF")[value & 0xF];
}

// Appends the two digits of `byte`, the high one first.
inline void append_hex_byte(std::string& out, unsigned char byte,
                            HexCase letters = HexCase::Lower) {
  out += hex_digit(byte >> 4, letters);
  out += hex_digit(byte, letters);
}

}  // namespace doroze
