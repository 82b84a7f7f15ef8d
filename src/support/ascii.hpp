#pragma once
// ASCII character classes and case: the rules of the formats and protocols that name their
// characters by byte (HTML, URLs, HTTP, CSS, dates), never the C library's locale. Only A-Z and
// a-z change case, so every byte keeps its place in a lowered text.

#include <cstddef>
#include <string>
#include <string_view>

namespace doroze {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c | 0x20) : c; }
constexpr char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c & ~0x20) : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// Where `needle` first stands in `text` at or after `from`, ASCII case ignored; npos when it
// does not (an empty needle stands at `from` while that is inside the text or at its end).
constexpr std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view needle,
                                               std::size_t from = 0) {
  constexpr std::size_t npos = std::string_view::npos;
  if (needle.empty()) return from <= text.size() ? from : npos;
  const char first_lower = ascii_lower(needle[0]);
  const char first_upper = ascii_upper(first_lower);
  // The next place of the first letter in each case, searched again only once passed, so a
  // letter that is rare in one case does not make every step scan the rest of the text.
  std::size_t lower = text.find(first_lower, from);
  std::size_t upper = first_upper == first_lower ? npos : text.find(first_upper, from);
  while (true) {
    const std::size_t at = lower < upper ? lower : upper;
    if (at == npos || at + needle.size() > text.size()) return npos;
    if (starts_with_ignoring_ascii_case(text.substr(at), needle)) return at;
    if (at == lower) {
      lower = text.find(first_lower, at + 1);
    } else {
      upper = text.find(first_upper, at + 1);
    }
  }
}

}  // namespace doroze
