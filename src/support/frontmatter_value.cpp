#include "support/frontmatter_value.hpp"

#include "support/trim.hpp"

namespace doroze {
namespace {

std::string_view strip_char(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view strip_outer_quotes(std::string_view text) {
  return strip_char(strip_char(text, '"'), '\'');
}

std::string read_frontmatter_value(std::string_view raw) {
  std::string_view text = text::trim(raw);
  if (text.empty() || text.front() != '"') return std::string(strip_outer_quotes(text));

  // The quote after a backslash is not stripped.
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"' &&
         !(text.size() >= 2 && text[text.size() - 2] == '\\')) {
    text.remove_suffix(1);
  }
  std::string value;
  value.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') continue;
    value += text[i];
  }
  return std::string(strip_char(value, '\''));
}

}  // namespace doroze
