/*
 * Checks UTF-8 with state that outlives each call, so a character may be split between chunks, and
 * one refused byte makes every later call fail.
 */
#include "tree/utf8_stream.hpp"

#include <cstring>

namespace doroze {

namespace {

bool all_ascii8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

}  // namespace

bool Utf8StreamValidator::feed(std::string_view bytes) {
  if (!valid_) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    if (needed_ == 0) {
      // Fast path over plain ASCII, the bulk of text documents.
      while (end - p >= 32 && all_ascii8(p) && all_ascii8(p + 8) && all_ascii8(p + 16) &&
             all_ascii8(p + 24)) {
        p += 32;
      }
      while (end - p >= 8 && all_ascii8(p)) p += 8;
      if (p == end) break;
      const unsigned char b = *p++;
      if (b < 0x80) continue;
      lower_ = 0x80;
      upper_ = 0xBF;
      if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        needed_ = 2;
        // After E0 a byte below A0 would be an overlong form; after ED a byte above 9F would
        // encode a surrogate.
        if (b == 0xE0) lower_ = 0xA0;
        if (b == 0xED) upper_ = 0x9F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        needed_ = 3;
        if (b == 0xF0) lower_ = 0x90;
        if (b == 0xF4) upper_ = 0x8F;
      } else {
        valid_ = false;
        return false;
      }
    } else {
      const unsigned char b = *p++;
      if (b < lower_ || b > upper_) {
        valid_ = false;
        return false;
      }
      // Only the byte right after the lead has narrowed bounds: in E0 A0 80 the 80 passes because
      // the range is 80 to BF again.
      lower_ = 0x80;
      upper_ = 0xBF;
      --needed_;
    }
  }
  return true;
}

}  // namespace doroze
