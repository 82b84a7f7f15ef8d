#pragma once
// The UTF-8 byte-order mark, which the text of a document does not include.

#include <string_view>

namespace doroze {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes without a leading byte-order mark.
constexpr std::string_view without_byte_order_mark(std::string_view bytes) {
  return bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes;
}

}  // namespace doroze
