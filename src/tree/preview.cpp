#include "tree/preview.hpp"

#include <cstdint>

#include "support/byte_order_mark.hpp"
#include "support/trim.hpp"

namespace doroze {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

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
  prefix = without_byte_order_mark(prefix);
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
    out.append(text::trim(line));
    first = false;
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return out;
}

}  // namespace doroze
