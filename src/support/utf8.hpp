#pragma once
// UTF-8: the one validator (SIMD where the processor has it, a portable kernel elsewhere), the
// decoder's description of the first invalid place, the lossy conversion and the encoder.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace doroze {

// U+FFFD, what an invalid sequence is shown as.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
// simdjson's validator picks the widest kernel the processor runs at start-up.
bool is_valid_utf8(std::string_view bytes);

// Whether every byte is below 0x80.
bool is_ascii(std::string_view bytes);

// The length a sequence that starts with `lead` must have; 0 when no sequence starts with it.
constexpr std::size_t utf8_sequence_width(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether a byte continues a character (10xxxxxx) instead of starting one.
constexpr bool is_utf8_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

struct Utf8Fault {
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence, or 0 when the input ends inside a sequence.
  std::size_t error_len = 0;
};

// The exact, byte-at-a-time decoder: the first invalid place, if any. Slow; check_utf8 asks it
// only once the fast validator has said no.
bool find_utf8_fault(std::string_view bytes, Utf8Fault& fault);

// The text describing a fault: "invalid utf-8 sequence of {} bytes from index {}" or
// "incomplete utf-8 byte sequence from index {}".
std::string describe_utf8_fault(const Utf8Fault& fault);

// The input itself when it is valid UTF-8, else the description of the first fault.
Result<std::string_view> check_utf8(std::string_view bytes);

// Replaces every invalid sequence with U+FFFD (for paths and other text that must be shown):
// each maximal invalid prefix once, and a sequence cut short by the end once.
std::string lossy_utf8(std::string_view bytes);

// `at` moved back over continuation bytes to the start of the character it falls in; the end
// of the text stays where it is. Only continuation bytes are stepped over, so in invalid text
// the answer is the nearest byte before `at` that is not one (0 when there is none).
std::size_t utf8_character_start(std::string_view text, std::size_t at);

// The first `limit` bytes of a UTF-8 text, moved back to the start of a character cut in two.
std::string_view utf8_prefix(std::string_view text, std::size_t limit);

// Writes the UTF-8 form of a scalar value (one to four bytes) at `out`; returns the end.
char* encode_utf8(char32_t code_point, char* out);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t code_point);

// The UTF-16 offsets (the page's string indices) of ascending byte offsets into valid UTF-8
// text; each byte offset is at the start of a character or at the end.
std::vector<std::uint32_t> utf16_offsets(std::string_view text,
                                         const std::vector<std::size_t>& byte_offsets);

// Validates a byte stream fed in pieces, holding only the up to three bytes of a character that
// a piece cut; each piece goes through the fast validator.
class Utf8StreamValidator {
 public:
  // False as soon as the stream is known to be invalid.
  bool feed(std::string_view bytes);
  // True when every byte fed so far forms complete, valid UTF-8.
  bool finish() const { return valid_ && pending_size_ == 0; }
  bool valid() const { return valid_; }
  // Once finish() is false: the first invalid place, counted from the first byte fed, as
  // find_utf8_fault gives it for all the bytes at once.
  Utf8Fault fault() const;

 private:
  // Finds the fault in the piece that made the stream invalid, read after the bytes of a cut
  // character that an earlier piece left (everything before those is valid).
  void locate_fault(std::string_view held_before, std::string_view piece);

  bool valid_ = true;
  std::array<char, 4> pending_{};  // the start of a character cut by the end of a piece
  std::size_t pending_size_ = 0;
  std::size_t fed_ = 0;  // bytes fed before the current piece
  Utf8Fault fault_;
};

}  // namespace doroze
