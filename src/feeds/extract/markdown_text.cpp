#include "feeds/extract/markdown_text.hpp"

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

}  // namespace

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
