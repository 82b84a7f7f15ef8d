#pragma once
// Strict UTF-8 validation with the decoder's description of the first invalid place.

#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace doroze {

struct Utf8Fault {
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence, or 0 when the input ends inside a sequence.
  std::size_t error_len = 0;
};

// Returns the first invalid place, if any.
bool find_utf8_fault(std::string_view bytes, Utf8Fault& fault);

// The text describing a fault: "invalid utf-8 sequence of {} bytes from index {}" or
// "incomplete utf-8 byte sequence from index {}".
std::string describe_utf8_fault(const Utf8Fault& fault);

// The input itself when it is valid UTF-8, else the description of the first fault.
Result<std::string_view> check_utf8(std::string_view bytes);

// Replaces every invalid sequence with U+FFFD (for paths and other text that must be shown).
std::string lossy_utf8(std::string_view bytes);

}  // namespace doroze
