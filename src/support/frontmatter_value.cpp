#include "support/frontmatter_value.hpp"

#include <optional>

#include "support/trim.hpp"

namespace doroze {
namespace {

std::string_view strip_char(std::string_view text, char quote) {
  while (!text.empty() && text.front() == quote) text.remove_prefix(1);
  while (!text.empty() && text.back() == quote) text.remove_suffix(1);
  return text;
}

// How files written before were read: outer quotes off, and inside double quotes \" as a quote
// (a quote after a backslash is not stripped).
std::string legacy_value(std::string_view text) {
  if (text.empty() || text.front() != '"') return std::string(strip_outer_quotes(text));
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

struct Quoted {
  std::string value;
  std::size_t end = 0;  // just after the closing quote
};

// The double-quoted text that starts at `text[from]` (just after its opening quote), up to its
// closing quote; none when it does not close.
std::optional<Quoted> read_double_quoted(std::string_view text, std::size_t from) {
  Quoted quoted;
  for (std::size_t i = from; i < text.size();) {
    if (text[i] == '\\') {
      std::size_t j = i;
      while (j < text.size() && text[j] == '\\') ++j;
      const std::size_t run = j - i;
      if (j < text.size() && text[j] == '"') {
        quoted.value.append(run / 2, '\\');
        if (run % 2 == 0) {
          quoted.end = j + 1;
          return quoted;
        }
        quoted.value += '"';
        i = j + 1;
      } else {
        quoted.value.append(run, '\\');
        i = j;
      }
      continue;
    }
    if (text[i] == '"') {
      quoted.end = i + 1;
      return quoted;
    }
    quoted.value += text[i++];
  }
  return std::nullopt;
}

// The single-quoted text after `text[from - 1]`, '' read as one quote; none when it does not
// close.
std::optional<Quoted> read_single_quoted(std::string_view text, std::size_t from) {
  Quoted quoted;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] != '\'') {
      quoted.value += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\'') {
      quoted.value += '\'';
      ++i;
    } else {
      quoted.end = i + 1;
      return quoted;
    }
  }
  return std::nullopt;
}

std::optional<Quoted> read_quoted(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '"') return read_double_quoted(text, 1);
  if (text.front() == '\'') return read_single_quoted(text, 1);
  return std::nullopt;
}

// Nothing but a comment after a closing quote.
bool ends_the_value(std::string_view rest) {
  rest = text::trim(rest);
  return rest.empty() || rest.front() == '#';
}

}  // namespace

std::string_view strip_outer_quotes(std::string_view text) {
  return strip_char(strip_char(text, '"'), '\'');
}

std::string read_frontmatter_value(std::string_view raw) {
  const std::string_view text = text::trim(raw);
  if (auto quoted = read_quoted(text); quoted && ends_the_value(text.substr(quoted->end)))
    return std::move(quoted->value);
  // Written before backslashes were doubled: a value that ended in a backslash left its closing
  // quote escaped. What stands between the outer quotes is the value, its last backslashes
  // included.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    const std::size_t head = inner.find_last_not_of('\\') + 1;  // 0 when all are backslashes
    if (head < inner.size()) {
      const std::string closed = std::string(inner.substr(0, head)) + '"';
      if (auto quoted = read_double_quoted(closed, 0); quoted && quoted->end == closed.size())
        return quoted->value.append(inner.size() - head, '\\');
    }
  }
  return legacy_value(text);
}

std::string escape_frontmatter_text(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '\\') {
      std::size_t j = i;
      while (j < value.size() && value[j] == '\\') ++j;
      const bool before_quote = j == value.size() || value[j] == '"';
      out.append(before_quote ? 2 * (j - i) : j - i, '\\');
      i = j;
      continue;
    }
    if (value[i] == '"') out += '\\';
    out += value[i++];
  }
  return out;
}

std::string quoted_frontmatter_value(std::string_view value) {
  return '"' + escape_frontmatter_text(value) + '"';
}

std::vector<std::string> read_frontmatter_list(std::string_view text) {
  text = text::trim(text);
  while (!text.empty() && (text.front() == '[' || text.front() == ']')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '[' || text.back() == ']')) text.remove_suffix(1);
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::string_view rest = text::trim_start(text.substr(at));
    const std::size_t start = text.size() - rest.size();
    // A quoted item holds its commas.
    if (auto quoted = read_quoted(rest)) {
      const std::string_view after = text::trim_start(rest.substr(quoted->end));
      if (after.empty() || after.front() == ',') {
        if (!quoted->value.empty()) items.push_back(std::move(quoted->value));
        at = text.size() - after.size() + 1;
        continue;
      }
    }
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string item = read_frontmatter_value(text.substr(start, comma - start));
    if (!item.empty()) items.push_back(std::move(item));
    at = comma + 1;
  }
  return items;
}

}  // namespace doroze
