#pragma once
// HTML's white space: the five ASCII characters the HTML standard calls white space (never the
// Unicode spaces, which are text), and runs of it collapsed as a browser shows them.

#include <string>
#include <string_view>

namespace doroze::html {

constexpr bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Runs of white space become one space; none is kept at either end.
inline std::string collapse_html_spaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (is_html_space(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace doroze::html
