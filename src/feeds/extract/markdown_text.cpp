#include "feeds/extract/markdown_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>
#include <string>

#include "support/ascii.hpp"
#include "support/percent_encoding.hpp"

namespace doroze::feeds {
namespace {

bool is_syntax(char c) {
  switch (c) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '[':
    case ']':
    case '<':
    case '>':
    case '#':
    case '!':
    case '|':
    case '~':
    case '&':
      return true;
    default:
      return false;
  }
}

std::string_view strip_browser_ignored(std::string_view url, std::string& scratch) {
  // Leading and trailing C0 controls and spaces go; tabs and line feeds anywhere go.
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  if (url.find_first_of("\t\n\r") == std::string_view::npos) return url;
  scratch.clear();
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') scratch += c;
  return scratch;
}

// The scheme of an address, lower-cased: letters, digits, "+", "-" and "." ended by ":"
// before any "/", "?" or "#"; none for a relative reference.
std::optional<std::string> scheme_of(std::string_view url) {
  std::size_t colon = url.find(':');
  std::size_t delimiter = url.find_first_of("/?#");
  if (colon == std::string_view::npos || (delimiter != std::string_view::npos && delimiter < colon))
    return std::nullopt;
  return ascii_lower(url.substr(0, colon));
}

bool is_ascii_punctuation(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
         (u >= 0x7B && u <= 0x7E);
}

bool is_emphasis_mark(UChar32 c) { return c == '*' || c == '_' || c == '~'; }

// The code point that ends `text`, and the one that begins it; -1 when there is none or the
// bytes are no UTF-8.
UChar32 last_code_point(std::string_view text) {
  if (text.empty()) return -1;
  int32_t at = static_cast<int32_t>(text.size());
  UChar32 c;
  U8_PREV(text.data(), 0, at, c);
  return c;
}

UChar32 first_code_point(std::string_view text) {
  if (text.empty()) return -1;
  int32_t at = 0;
  UChar32 c;
  U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
  return c;
}

bool is_opening(UChar32 c) {
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_START_PUNCTUATION || type == U_INITIAL_PUNCTUATION;
}

// Punctuation that a word is written against: closing brackets and quotes, stops, commas,
// dashes and the like.
bool is_closing(UChar32 c) {
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_END_PUNCTUATION || type == U_FINAL_PUNCTUATION || type == U_OTHER_PUNCTUATION ||
         type == U_DASH_PUNCTUATION || type == U_CONNECTOR_PUNCTUATION;
}

}  // namespace

void append_markdown_description(std::string& out, std::string_view description) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
  while (!description.empty() && is_space(description.front())) description.remove_prefix(1);
  while (!description.empty() && is_space(description.back())) description.remove_suffix(1);
  const std::size_t start = out.size();
  const bool line_start = begins_line(out);
  append_markdown_text(out, description);
  if (line_start) escape_line_start(out, start);
}

bool begins_line(std::string_view text) {
  // A line's marks are few: past a long run of them the rest counts as marks too (an escape too
  // many shows nothing), so that a line of many pictures is not read again for each.
  constexpr std::size_t kLongestLook = 256;
  constexpr std::string_view kMarks = " \t>-+*0123456789.)";
  for (std::size_t n = 0; n < text.size() && n < kLongestLook; ++n) {
    const char c = text[text.size() - 1 - n];
    if (c == '\n') return true;
    if (kMarks.find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::string unescaped_markdown_text(std::string_view source) {
  std::string text;
  text.reserve(source.size());
  for (std::size_t at = 0; at < source.size(); ++at) {
    if (source[at] == '\\' && at + 1 < source.size() && is_ascii_punctuation(source[at + 1])) ++at;
    text += source[at];
  }
  return text;
}

bool joins_text_before(std::string_view before) {
  const UChar32 c = last_code_point(before);
  if (c < 0 || u_isUWhiteSpace(c) || is_opening(c)) return false;
  const bool escaped = before.size() >= 2 && before[before.size() - 2] == '\\';
  if (is_emphasis_mark(c)) return escaped;
  // A straight quote opens when white space or nothing stands before it.
  if (c == '"' || c == '\'') {
    before.remove_suffix(1);
    const UChar32 previous = last_code_point(before);
    return !(previous < 0 || u_isUWhiteSpace(previous) || is_opening(previous));
  }
  return true;
}

bool joins_text_after(std::string_view after) {
  // An escaped character is judged as the text it stands for; a backslash ending the line is a
  // hard break.
  if (after.starts_with('\\')) after.remove_prefix(1);
  const UChar32 c = first_code_point(after);
  if (c < 0 || u_isUWhiteSpace(c) || is_closing(c) || is_emphasis_mark(c)) return false;
  if (c == '"' || c == '\'') return false;
  return true;
}

void append_markdown_text(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      out += ' ';
      continue;
    }
    if (is_syntax(c)) out += '\\';
    out += c;
  }
}

void escape_line_start(std::string& out, std::size_t line_start) {
  std::size_t at = line_start;
  while (at < out.size() && (out[at] == ' ' || out[at] == '\t')) ++at;
  if (at >= out.size()) return;
  char c = out[at];
  if (c == '-' || c == '+' || c == '=') {
    out.insert(at, 1, '\\');
    return;
  }
  std::size_t digits = at;
  while (digits < out.size() && is_ascii_digit(out[digits])) ++digits;
  if (digits > at && digits - at <= 9 && digits < out.size() &&
      (out[digits] == '.' || out[digits] == ')'))
    out.insert(digits, 1, '\\');
}

bool is_allowed_destination(std::string_view url, DestinationUse use) {
  std::string scratch;
  url = strip_browser_ignored(url, scratch);
  const std::optional<std::string> scheme = scheme_of(url);
  if (!scheme) return !url.empty();
  if (*scheme == "http" || *scheme == "https") return true;
  return use == DestinationUse::Link && *scheme == "mailto";
}

std::string browser_address(std::string_view url) {
  std::string scratch;
  return std::string(strip_browser_ignored(url, scratch));
}

bool is_web_address(std::string_view url) {
  const std::optional<std::string> scheme = scheme_of(url);
  return scheme && (*scheme == "http" || *scheme == "https");
}

std::string markdown_destination(std::string_view url) {
  std::string out;
  append_markdown_destination(out, url);
  return out;
}

void append_markdown_destination(std::string& out, std::string_view url) {
  std::string scratch;
  url = strip_browser_ignored(url, scratch);
  for (char c : url) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '<' || c == '>')
      append_percent_encoded(out, u);
    else if (c == '\\')
      append_percent_encoded(out, u);  // a backslash would escape what follows
    else if (c == '(' || c == ')' || c == '&') {
      out += '\\';
      out += c;
    } else
      out += c;
  }
}

}  // namespace doroze::feeds
