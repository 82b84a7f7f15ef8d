#include "support/utf8.hpp"

#include <fmt/format.h>

namespace doroze {
namespace {

// Decodes one sequence at `i`. Returns its length when valid; otherwise 0 and sets `bad_len`
// to the length of the invalid prefix (0 when the input ends inside a sequence).
std::size_t decode_one(std::string_view s, std::size_t i, std::size_t& bad_len) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char first = byte(i);
  if (first < 0x80) return 1;
  std::size_t width = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    width = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    width = 3;
    if (first == 0xE0) lo = 0xA0;
    if (first == 0xED) hi = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    width = 4;
    if (first == 0xF0) lo = 0x90;
    if (first == 0xF4) hi = 0x8F;
  } else {
    bad_len = 1;
    return 0;
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (i + k >= s.size()) {
      bad_len = 0;
      return 0;
    }
    const unsigned char c = byte(i + k);
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    if (c < min || c > max) {
      bad_len = k;
      return 0;
    }
  }
  return width;
}

}  // namespace

bool find_utf8_fault(std::string_view bytes, Utf8Fault& fault) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad_len = 0;
    const std::size_t n = decode_one(bytes, i, bad_len);
    if (n == 0) {
      fault.valid_up_to = i;
      fault.error_len = bad_len;
      return true;
    }
    i += n;
  }
  return false;
}

std::string describe_utf8_fault(const Utf8Fault& fault) {
  if (fault.error_len == 0) {
    return fmt::format("incomplete utf-8 byte sequence from index {}", fault.valid_up_to);
  }
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", fault.error_len,
                     fault.valid_up_to);
}

Result<std::string_view> check_utf8(std::string_view bytes) {
  Utf8Fault fault;
  if (find_utf8_fault(bytes, fault)) return fail(describe_utf8_fault(fault));
  return bytes;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad_len = 0;
    const std::size_t n = decode_one(bytes, i, bad_len);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad_len == 0 ? bytes.size() - i : bad_len;
    }
  }
  return out;
}

}  // namespace doroze
