#include "support/utf8.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <cstring>

namespace doroze {
namespace {

// Decodes one sequence at `i`. Returns its length when valid; otherwise 0 and sets `bad_len`
// to the length of the invalid prefix (0 when the input ends inside a sequence).
std::size_t decode_one(std::string_view s, std::size_t i, std::size_t& bad_len) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char first = byte(i);
  const std::size_t width = utf8_sequence_width(first);
  if (width == 1) return 1;
  if (width == 0) {
    bad_len = 1;
    return 0;
  }
  // The second byte's range also rules out overlongs, surrogates and values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (first == 0xE0) lo = 0xA0;
  if (first == 0xED) hi = 0x9F;
  if (first == 0xF0) lo = 0x90;
  if (first == 0xF4) hi = 0x8F;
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

// Whether `bytes` is valid UTF-8 but for a last character that it cuts short.
bool is_valid_prefix(std::string_view bytes) {
  Utf8Fault fault;
  return !find_utf8_fault(bytes, fault) || fault.error_len == 0;
}

// How many bytes at the end of `bytes` begin a character that does not end there (0 to 3).
std::size_t cut_character_length(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t k = 1; k <= std::min<std::size_t>(3, n); ++k) {
    const auto b = static_cast<unsigned char>(bytes[n - k]);
    if (is_utf8_continuation(bytes[n - k])) continue;
    return utf8_sequence_width(b) > k ? k : 0;
  }
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return simdjson::validate_utf8(bytes.data(), bytes.size());
}

bool is_ascii(std::string_view bytes) {
  // Blocks the compiler can turn into vector code, with a way out after each.
  constexpr std::size_t kBlock = 256;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t n = std::min(left, kBlock);
    unsigned char any = 0;
    for (std::size_t i = 0; i < n; ++i) any |= p[i];
    if (any >= 0x80) return false;
    p += n;
    left -= n;
  }
  return true;
}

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
  if (is_valid_utf8(bytes)) return bytes;
  Utf8Fault fault;
  find_utf8_fault(bytes, fault);
  return fail(describe_utf8_fault(fault));
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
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
      out.append(kReplacementCharacter);
      i += bad_len == 0 ? bytes.size() - i : bad_len;
    }
  }
  return out;
}

char* encode_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(encode_utf8(cp, bytes) - bytes));
}

std::vector<std::uint32_t> utf16_offsets(std::string_view text,
                                         const std::vector<std::size_t>& byte_offsets) {
  std::vector<std::uint32_t> out;
  out.reserve(byte_offsets.size());
  std::size_t at = 0;
  std::uint32_t units = 0;
  for (const std::size_t offset : byte_offsets) {
    const std::size_t end = std::min(offset, text.size());
    // Eight bytes at a time: of the bytes' top bits, a continuation byte has 10 and a four-byte
    // lead 1111 (each shift brings a lower bit of every byte to its top).
    constexpr std::uint64_t kTops = 0x8080808080808080;
    // The top bits set in `tops`, summed into the top byte by one multiplication (a count of
    // bits would be a call without the processor's own instruction).
    const auto count = [](std::uint64_t tops) {
      return static_cast<std::uint32_t>(((tops >> 7) * 0x0101010101010101) >> 56);
    };
    for (; at + 8 <= end; at += 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + at, 8);
      const std::uint64_t continuations = w & ~(w << 1) & kTops;
      const std::uint64_t four_byte_leads = w & (w << 1) & (w << 2) & (w << 3) & kTops;
      units += 8 - count(continuations) + count(four_byte_leads);
    }
    for (; at < end; ++at) {
      // A lead byte starts one unit, a four-byte lead two; continuation bytes add none.
      if (!is_utf8_continuation(text[at])) {
        units += static_cast<unsigned char>(text[at]) >= 0xF0 ? 2 : 1;
      }
    }
    out.push_back(units);
  }
  return out;
}

bool Utf8StreamValidator::feed(std::string_view bytes) {
  if (!valid_) return false;
  const std::array<char, 4> held_before = pending_;
  const std::string_view before(held_before.data(), pending_size_);
  const std::string_view piece = bytes;
  const auto invalid = [&] {
    valid_ = false;
    locate_fault(before, piece);
    return false;
  };
  if (pending_size_ > 0) {
    // Complete the character the last piece cut, then check it alone.
    const std::size_t width = utf8_sequence_width(static_cast<unsigned char>(pending_[0]));
    const std::size_t take = std::min(width - pending_size_, bytes.size());
    std::copy_n(bytes.data(), take, pending_.data() + pending_size_);
    pending_size_ += take;
    bytes.remove_prefix(take);
    const std::string_view held(pending_.data(), pending_size_);
    if (pending_size_ < width) {
      if (!is_valid_prefix(held)) return invalid();
      fed_ += piece.size();
      return true;
    }
    pending_size_ = 0;
    if (!is_valid_utf8(held)) return invalid();
  }
  const std::size_t cut = cut_character_length(bytes);
  const std::string_view tail = bytes.substr(bytes.size() - cut);
  if (!is_valid_utf8(bytes.substr(0, bytes.size() - cut)) || !is_valid_prefix(tail)) {
    return invalid();
  }
  std::copy(tail.begin(), tail.end(), pending_.begin());
  pending_size_ = cut;
  fed_ += piece.size();
  return true;
}

void Utf8StreamValidator::locate_fault(std::string_view held_before, std::string_view piece) {
  std::string bytes;
  bytes.reserve(held_before.size() + piece.size());
  bytes.append(held_before).append(piece);
  find_utf8_fault(bytes, fault_);
  fault_.valid_up_to += fed_ - held_before.size();
}

Utf8Fault Utf8StreamValidator::fault() const {
  if (!valid_) return fault_;
  // Valid so far: at most a character that the last piece began and nothing finished.
  return Utf8Fault{fed_ - pending_size_, 0};
}

std::size_t utf8_character_start(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  while (at > 0 && is_utf8_continuation(text[at])) --at;
  return at;
}

std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  return text.substr(0, utf8_character_start(text, limit));
}

}  // namespace doroze
