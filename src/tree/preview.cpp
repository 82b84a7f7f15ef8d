/*
 * Cuts a UTF-8 stream to its first 200 characters, however it is chunked, and turns that prefix
 * into trimmed lines joined by single newlines.
 */
#include "tree/preview.hpp"

#include <cstdint>

#include "support/byte_order_mark.hpp"
#include "support/text.hpp"
#include "support/trim.hpp"
#include "support/utf8.hpp"

namespace doroze {

void PreviewPrefix::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size() && !complete_; ++i) {
    const char b = bytes[i];
    if (!is_utf8_continuation(b)) {
      // Completion waits for the first byte of character 201, so continuation bytes of the 200th
      // are still kept when they arrive in a later chunk.
      if (chars_ == kPreviewChars) {
        complete_ = true;
        break;
      }
      ++chars_;
    }
    prefix_.push_back(b);
  }
}

std::string preview_from_prefix(std::string_view prefix) {
  prefix = without_byte_order_mark(prefix);
  std::string out;
  text::Lines lines(prefix);
  for (bool first = true; auto line = lines.next(); first = false) {
    while (!line->empty() && line->front() == '#') line->remove_prefix(1);
    if (!first) out.push_back('\n');
    out.append(text::trim(*line));
  }
  return out;
}

}  // namespace doroze
