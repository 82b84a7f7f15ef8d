/*
 * Text helpers for the format code: UTF-8 checking, white space trimming, line walking, path names
 * and case mapping. Checking skips ASCII in wide blocks and examines only the multi-byte sequences
 * one by one; the same ASCII scan lets case mapping avoid ICU for plain text. Trimming and case
 * mapping step through characters without checking them, so text should pass decode_utf8 first.
 * Trimming, lines and path names answer views into the caller's bytes, which must stay alive as
 * long as the views are used.
 */
#include "formats/text.hpp"

#include <emmintrin.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/utf8.hpp"

namespace doroze::text {

namespace {

// Length of the leading run of ASCII bytes, found 64 bytes at a time.
std::size_t ascii_run(const unsigned char* p, std::size_t n) {
  // Non-ASCII bytes have their top bit set, and movemask gathers those bits. The 64-byte loop only
  // learns that some byte in the block has it, so it stops at the block's start and the 16-byte
  // loop finds the place. With 100 ASCII bytes, the loops advance to 64, then 96, then 100.
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const auto* v = reinterpret_cast<const __m128i*>(p + i);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                     _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; i + 16 <= n; i += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    // Bit k of the mask stands for byte k, so the count of trailing zeros is the offset of the
    // first non-ASCII byte: a mask of 0x0008 gives 3.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid multi-byte sequence at p, or 0 when it is invalid
// or cut short.
std::size_t sequence_length(const unsigned char* p, std::size_t left) {
  // Lead bytes outside the three ranges below fall through to 0: 80 to BF are continuations, C0
  // and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF.
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) {
    return left >= 2 && is_continuation(p[1]) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    const unsigned char c1 = p[1];
    // After E0 a second byte under A0 would be an overlong form of a character below U+0800; after
    // ED one above 9F would encode a surrogate.
    const bool second_ok = c == 0xE0   ? (c1 >= 0xA0 && c1 <= 0xBF)
                           : c == 0xED ? (c1 >= 0x80 && c1 <= 0x9F)
                                       : is_continuation(c1);
    return second_ok && is_continuation(p[2]) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    const unsigned char c1 = p[1];
    // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
    const bool second_ok = c == 0xF0   ? (c1 >= 0x90 && c1 <= 0xBF)
                           : c == 0xF4 ? (c1 >= 0x80 && c1 <= 0x8F)
                                       : is_continuation(c1);
    return second_ok && is_continuation(p[2]) && is_continuation(p[3]) ? 4 : 0;
  }
  return 0;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    i += ascii_run(p + i, n - i);
    // Stays here through neighbouring multi-byte characters, so text in a non-Latin script does
    // not restart the block scan for each one.
    while (i < n && p[i] >= 0x80) {
      const std::size_t len = sequence_length(p + i, n - i);
      if (len == 0) return false;
      i += len;
    }
  }
  return true;
}

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

Result<std::string_view> decode_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  // The slow, exact decoder words the error.
  auto checked = check_utf8(bytes);
  if (!checked) return fail(checked.error());
  return bytes;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return is_ascii_white_space(static_cast<unsigned char>(c));
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!is_ascii_white_space(c)) break;
      ++i;
      continue;
    }
    std::size_t next = i;
    UChar32 cp = 0;
    // This macro checks neither bounds nor validity; a sequence cut short at the end of the text
    // would be read past it.
    U8_NEXT_UNSAFE(text.data(), next, cp);
    if (!u_isUWhiteSpace(cp)) break;
    i = next;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const auto c = static_cast<unsigned char>(text[end - 1]);
    if (c < 0x80) {
      if (!is_ascii_white_space(c)) break;
      --end;
      continue;
    }
    std::size_t start = end;
    UChar32 cp = 0;
    // Steps start back to the character's lead byte, so the cut never splits a character.
    U8_PREV_UNSAFE(text.data(), start, cp);
    if (!u_isUWhiteSpace(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// Each line comes without its LF or CR LF: "a\r\nb" gives "a", then "b". A final LF opens no
// further line, and a last line without LF keeps a trailing CR.
std::optional<std::string_view> Lines::next() {
  if (rest_.empty()) return std::nullopt;
  const void* lf = std::memchr(rest_.data(), '\n', rest_.size());
  std::string_view line;
  if (lf == nullptr) {
    line = rest_;
    rest_ = {};
  } else {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - rest_.data());
    line = rest_.substr(0, at);
    rest_.remove_prefix(at + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return line;
}

std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t count = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
    ++count;
    p = static_cast<const char*>(lf) + 1;
  }
  // Agrees with the number of lines Lines yields: both "a\nb" and "a\nb\n" count 2.
  return text.back() == '\n' ? count : count + 1;
}

// Both slash kinds separate on every platform. Trailing separators and "." parts are skipped, so
// "a/b/." gives "b"; a path ending in ".." or made of separators alone has no name.
std::optional<std::string_view> file_name(std::string_view path) {
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    if (end == 0) return std::nullopt;
    std::size_t start = end;
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
    const std::string_view name = path.substr(start, end - start);
    if (name == ".") {
      end = start;
      continue;
    }
    if (name == "..") return std::nullopt;
    return name;
  }
}

std::optional<std::string_view> extension(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // A dot in first place marks a hidden file, not an extension: ".env" has none, while "a." has an
  // empty one.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

namespace {

bool is_ascii(std::string_view s) {
  return ascii_run(reinterpret_cast<const unsigned char*>(s.data()), s.size()) == s.size();
}

}  // namespace

namespace {

using CaseMapping = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                             UErrorCode&);

// ICU takes 32-bit lengths: map very long texts in pieces cut at
// character boundaries.
void map_case(CaseMapping mapping, std::string_view text, std::string& out) {
  constexpr std::size_t kPiece = std::size_t{1} << 28;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(std::min(text.size(), kPiece)));
  while (!text.empty()) {
    // Moves the cut back until the next piece starts on a lead byte, so no character is split
    // between two calls.
    std::size_t take = std::min(text.size(), kPiece);
    while (take < text.size() && is_continuation(static_cast<unsigned char>(text[take]))) --take;
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale is ICU's root, so results do not vary with the user's language.
    mapping("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(take)), sink, nullptr,
            status);
    text.remove_prefix(take);
  }
}

}  // namespace

std::string to_lower(std::string_view text) {
  std::string out;
  if (is_ascii(text)) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
  } else {
    map_case(&icu::CaseMap::utf8ToLower, text, out);
  }
  return out;
}

// Above ASCII the length can change, as when "ß" becomes "SS", so ICU appends to a new string; the
// ASCII path keeps the length and edits its copy in place.
std::string to_upper(std::string_view text) {
  std::string out;
  if (is_ascii(text)) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    }
  } else {
    map_case(&icu::CaseMap::utf8ToUpper, text, out);
  }
  return out;
}

}  // namespace doroze::text
