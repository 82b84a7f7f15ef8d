#include "formats/markdown_prepare.hpp"

#include <algorithm>

namespace doroze::markdown {
namespace {

constexpr std::size_t kMaxLabelLength = 999;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_label_byte(char c) {
  return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '[' && c != ']' &&
         c != kFootnoteMarker;
}

// Whether only block-quote markers, a list marker and indentation stand
// between the start of the line and `at`.
bool opens_line(std::string_view text, std::size_t at) {
  constexpr std::size_t kMaxPrefix = 64;
  for (std::size_t i = at, steps = 0; i > 0 && text[i - 1] != '\n'; --i, ++steps) {
    const char c = text[i - 1];
    const bool allowed = is_blank(c) || c == '>' || c == '-' || c == '*' || c == '+' || c == '.' ||
                         c == ')' || (c >= '0' && c <= '9');
    if (!allowed || steps >= kMaxPrefix) return false;
  }
  return true;
}

// Whether the library could read the rest of a definition line as the
// address of a link definition: a single word, an empty rest (the address
// may follow on the next line), or anything with a possible title.
bool may_read_as_link_definition(std::string_view rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  while (!line.empty() && (is_blank(line.front()))) line.remove_prefix(1);
  while (!line.empty() && (is_blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) return true;
  if (line.find_first_of("\"'(") != std::string_view::npos) return true;
  return line.find_first_of(" \t") == std::string_view::npos;
}

// Fenced code blocks, followed roughly (block quote markers and indentation
// are skipped), so that rewriting table delimiter rows leaves code alone.
class FenceTracker {
 public:
  // Takes the next line; true when it lies inside a fenced block or is one of
  // its fences.
  bool in_code(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (is_blank(line[i]) || line[i] == '>')) ++i;
    const char c = i < line.size() ? line[i] : '\0';
    std::size_t run = 0;
    if (c == '`' || c == '~') {
      while (i + run < line.size() && line[i + run] == c) ++run;
    }
    if (open_length_ == 0) {
      if (run >= 3 && (c == '~' || line.find('`', i + run) == std::string_view::npos)) {
        fence_char_ = c;
        open_length_ = run;
        return true;
      }
      return false;
    }
    if (c == fence_char_ && run >= open_length_ &&
        line.find_first_not_of(" \t\r", i + run) == std::string_view::npos) {
      open_length_ = 0;
    }
    return true;
  }

 private:
  char fence_char_ = '\0';
  std::size_t open_length_ = 0;
};

bool may_be_delimiter_row(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && first < 4 &&
         (line[first] == '|' || line[first] == '-' || line[first] == ':') &&
         line.find('|') != std::string_view::npos;
}

// A table delimiter row ("|:-|-:|") whose cells hold fewer than three
// characters is written widened ("|:--|--:|") to `out`: the library asks for
// three where tables elsewhere take one. False when the line is no such row.
bool widen_delimiter_row(std::string_view line, std::string& out) {
  std::size_t i = 0;
  std::string widened;
  const auto copy_blanks = [&] {
    const std::size_t from = i;
    while (i < line.size() && is_blank(line[i])) ++i;
    widened.append(line.substr(from, i - from));
  };
  bool pipe = false;
  bool short_cell = false;
  std::size_t cells = 0;
  copy_blanks();
  if (i < line.size() && line[i] == '|') {
    pipe = true;
    widened += '|';
    ++i;
  }
  while (true) {
    copy_blanks();
    if (i >= line.size() || line[i] == '\r') break;
    const bool left = line[i] == ':';
    if (left) ++i;
    std::size_t dashes = 0;
    while (i < line.size() && line[i] == '-') ++dashes, ++i;
    const bool right = i < line.size() && line[i] == ':';
    if (right) ++i;
    if (dashes == 0) return false;
    const std::size_t colons = std::size_t{left} + std::size_t{right};
    if (dashes + colons < 3) short_cell = true;
    if (left) widened += ':';
    widened.append(std::max<std::size_t>(dashes, 3 - colons), '-');
    if (right) widened += ':';
    ++cells;
    copy_blanks();
    if (i < line.size() && line[i] == '|') {
      pipe = true;
      widened += '|';
      ++i;
    } else if (i < line.size() && line[i] != '\r') {
      return false;
    }
  }
  if (!pipe || cells == 0 || !short_cell) return false;
  widened.append(line.substr(i));
  out += widened;
  return true;
}

// The body with its short table delimiter rows widened; empty when it has none.
std::string widen_tables(std::string_view body) {
  std::string widened;
  FenceTracker fences;
  std::size_t copied = 0;
  for (std::size_t start = 0; start < body.size();) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    const std::size_t line_start = start;
    start = end + 1;
    if (fences.in_code(line) || !may_be_delimiter_row(line)) continue;
    std::string rewritten;
    if (!widen_delimiter_row(line, rewritten)) continue;
    if (widened.empty()) widened.reserve(body.size() + 256);
    widened.append(body.substr(copied, line_start - copied));
    widened += rewritten;
    copied = line_start + line.size();
  }
  if (!widened.empty()) widened.append(body.substr(copied));
  return widened;
}

}  // namespace

std::size_t footnote_label_length(std::string_view text, std::size_t from) {
  const std::size_t limit = std::min(text.size(), from + kMaxLabelLength);
  std::size_t i = from;
  while (i < limit && is_label_byte(text[i])) ++i;
  if (i == from || i >= text.size() || text[i] != ']') return 0;
  return i - from;
}

bool is_footnote_bracket(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at + 1] != '^' || footnote_label_length(text, at + 2) == 0)
    return false;
  if (at > 0 && text[at - 1] == '!') return false;
  std::size_t backslashes = 0;
  for (std::size_t j = at; j > 0 && text[j - 1] == '\\'; --j) ++backslashes;
  return backslashes % 2 == 0;
}

PreparedBody prepare_body(std::string_view original) {
  PreparedBody prepared;
  prepared.rewritten = widen_tables(original);
  const std::string_view body =
      prepared.rewritten.empty() ? original : std::string_view(prepared.rewritten);

  bool mark = false;
  for (std::size_t at = body.find("[^"); at != std::string_view::npos;
       at = body.find("[^", at + 2)) {
    const std::size_t length = footnote_label_length(body, at + 2);
    const std::size_t colon = at + 3 + length;
    if (length == 0 || colon >= body.size() || body[colon] != ':' || !opens_line(body, at) ||
        !is_footnote_bracket(body, at)) {
      continue;
    }
    prepared.footnote_labels.emplace(body.substr(at + 2, length));
    if (may_read_as_link_definition(body.substr(colon + 1))) mark = true;
  }
  if (!mark) return prepared;

  std::string marked(body);
  for (std::size_t at = body.find("[^"); at != std::string_view::npos;
       at = body.find("[^", at + 2)) {
    if (is_footnote_bracket(body, at)) marked[at] = kFootnoteMarker;
  }
  prepared.rewritten = std::move(marked);
  prepared.marked = true;
  return prepared;
}

}  // namespace doroze::markdown
