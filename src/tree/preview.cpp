#include "tree/preview.hpp"

#include <cstdint>

namespace doroze {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the scalar value at `i` of valid UTF-8 and returns its length.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  char32_t c = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  out = c;
  return len;
}

// Length of the scalar value that ends at `end` (exclusive).
std::size_t length_before(std::string_view s, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && is_continuation(static_cast<unsigned char>(s[start]))) --start;
  return end - start;
}

std::string_view trim_white_space(std::string_view line) {
  std::size_t begin = 0;
  while (begin < line.size()) {
    char32_t c;
    const std::size_t len = decode_at(line, begin, c);
    if (!is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = line.size();
  while (end > begin) {
    const std::size_t len = length_before(line, end);
    char32_t c;
    decode_at(line, end - len, c);
    if (!is_white_space(c)) break;
    end -= len;
  }
  return line.substr(begin, end - begin);
}

}  // namespace

void PreviewPrefix::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size() && !complete_; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!is_continuation(b)) {
      if (chars_ == kPreviewChars) {
        complete_ = true;
        break;
      }
      ++chars_;
    }
    prefix_.push_back(static_cast<char>(b));
  }
}

std::string preview_from_prefix(std::string_view prefix) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  while (start < prefix.size()) {
    std::size_t newline = prefix.find('\n', start);
    std::string_view line = prefix.substr(
        start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    while (!line.empty() && line.front() == '#') line.remove_prefix(1);
    if (!first) out.push_back('\n');
    out.append(trim_white_space(line));
    first = false;
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return out;
}

}  // namespace doroze
