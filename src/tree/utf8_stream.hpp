#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace doroze {

// Incremental UTF-8 validator: feed a file chunk by chunk and ask at the end
// whether the whole byte stream was well formed. Holds a few bytes of state only.
class Utf8StreamValidator {
 public:
  // Returns false as soon as the stream is known to be invalid.
  bool feed(std::string_view bytes);
  // True when every byte fed so far forms complete, valid UTF-8.
  bool finish() const { return valid_ && needed_ == 0; }
  bool valid() const { return valid_; }

 private:
  bool valid_ = true;
  int needed_ = 0;             // continuation bytes still expected
  std::uint8_t lower_ = 0x80;  // bounds for the next continuation byte
  std::uint8_t upper_ = 0xBF;
};

}  // namespace doroze
