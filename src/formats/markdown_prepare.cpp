#include "formats/markdown_prepare.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "support/ascii.hpp"
#include "support/huge_pages.hpp"
#include "support/text.hpp"

namespace doroze::markdown {
namespace {

constexpr std::size_t kMaxLabelLength = 999;

// Where `part`, a view into `text`, begins in it.
std::size_t offset_in(std::string_view text, std::string_view part) {
  return static_cast<std::size_t>(part.data() - text.data());
}

// A body rewritten in places, front to back; what lies between the places is copied as it
// stands. Nothing is allocated until the first place.
class Rewriting {
 public:
  Rewriting(std::string_view body, std::size_t room) : body_(body), room_(room) {}

  // Puts `text` where body[from, to) stands.
  void replace(std::size_t from, std::size_t to, std::string_view text) {
    if (out_.empty()) out_.reserve(body_.size() + room_);
    out_.append(body_.substr(copied_, from - copied_));
    out_ += text;
    copied_ = to;
  }

  // The rewritten body; empty when nothing was replaced.
  std::string finish() {
    if (!out_.empty()) out_.append(body_.substr(copied_));
    return std::move(out_);
  }

 private:
  std::string_view body_;
  std::size_t room_;
  std::string out_;
  std::size_t copied_ = 0;  // body_[0, copied_) is in out_
};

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
                         c == ')' || is_ascii_digit(c);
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

  // The line that closes the open fenced block; empty when none is open.
  std::string closing_fence() const { return std::string(open_length_, fence_char_); }

 private:
  char fence_char_ = '\0';
  std::size_t open_length_ = 0;
};

// Length of the block-quote markers and indentation that open a line.
std::size_t container_prefix(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (is_blank(line[i]) || line[i] == '>')) ++i;
  return i;
}

// Number of cells of a table row: unescaped pipes divide it, and a pipe at
// either end only opens or closes it.
std::size_t row_cells(std::string_view row) {
  while (!row.empty() && (is_blank(row.back()) || row.back() == '\r')) row.remove_suffix(1);
  if (row.empty()) return 0;
  std::size_t pipes = 0;
  bool trailing = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\\') {
      ++i;
    } else if (row[i] == '|') {
      ++pipes;
      trailing = i + 1 == row.size();
    }
  }
  const std::size_t ends = std::size_t{row.front() == '|'} + std::size_t{trailing};
  return pipes + 1 > ends ? pipes + 1 - ends : 0;
}

struct DelimiterRow {
  std::size_t cells = 0;
  bool short_cell = false;  // a cell of fewer than three characters
  std::string widened;      // the row with every cell at least three wide
};

// Reads a table delimiter row ("|:-|-:|", "--|--"); none when the text is
// no such row.
std::optional<DelimiterRow> read_delimiter_row(std::string_view text) {
  DelimiterRow row;
  std::size_t i = 0;
  const auto copy_blanks = [&] {
    const std::size_t from = i;
    while (i < text.size() && is_blank(text[i])) ++i;
    row.widened.append(text.substr(from, i - from));
  };
  bool pipe = false;
  if (i < text.size() && text[i] == '|') {
    pipe = true;
    row.widened += '|';
    ++i;
  }
  while (true) {
    copy_blanks();
    if (i >= text.size() || text[i] == '\r') break;
    const bool left = text[i] == ':';
    if (left) ++i;
    std::size_t dashes = 0;
    while (i < text.size() && text[i] == '-') ++dashes, ++i;
    const bool right = i < text.size() && text[i] == ':';
    if (right) ++i;
    if (dashes == 0) return std::nullopt;
    const std::size_t colons = std::size_t{left} + std::size_t{right};
    if (dashes + colons < 3) row.short_cell = true;
    if (left) row.widened += ':';
    row.widened.append(std::max<std::size_t>(dashes, 3 - colons), '-');
    if (right) row.widened += ':';
    ++row.cells;
    copy_blanks();
    if (i < text.size() && text[i] == '|') {
      pipe = true;
      row.widened += '|';
      ++i;
    } else if (i < text.size() && text[i] != '\r') {
      return std::nullopt;
    }
  }
  if (!pipe || row.cells == 0) return std::nullopt;
  row.widened.append(text.substr(i));
  return row;
}

// The library's tables differ from the usual ones in two ways, mended by
// rewriting the delimiter row under a header row: it asks for three
// characters per delimiter cell where one suffices ("|-|" is widened to
// "|---|"), and it accepts a header whose number of cells differs from the
// delimiter row's (the row's first character is then escaped, which reads
// as the same text). Writes the rewritten line to `out`; false when the line
// stays as it is.
bool rewrite_delimiter_row(std::string_view header, std::string_view line, std::string& out) {
  const std::size_t prefix = container_prefix(line);
  const std::string_view content = line.substr(prefix);
  if (content.empty() || (content[0] != '|' && content[0] != '-' && content[0] != ':') ||
      content.find('|') == std::string_view::npos) {
    return false;
  }
  const auto row = read_delimiter_row(content);
  if (!row) return false;
  const std::size_t header_cells = row_cells(header.substr(container_prefix(header)));
  if (header_cells == 0) return false;
  if (header_cells != row->cells) {
    if (row->short_cell) return false;  // the library does not take it for a table either
    out.append(line.substr(0, prefix));
    out += '\\';
    out.append(content);
    return true;
  }
  if (!row->short_cell) return false;
  out.append(line.substr(0, prefix));
  out += row->widened;
  return true;
}

// The body with its table delimiter rows rewritten; empty when none is.
std::string rewrite_tables(std::string_view body) {
  Rewriting rewriting(body, 256);
  FenceTracker fences;
  std::string_view previous;
  bool previous_in_code = true;
  text::Lines lines(body);
  while (const auto next = lines.next_as_written()) {
    const std::string_view line = *next;
    const std::size_t line_start = offset_in(body, line);
    const bool in_code = fences.in_code(line);
    const std::string_view header = previous;
    const bool header_in_code = previous_in_code;
    previous = line;
    previous_in_code = in_code;
    if (in_code || header_in_code || line.find('|') == std::string_view::npos) continue;
    std::string replacement;
    if (!rewrite_delimiter_row(header, line, replacement)) continue;
    rewriting.replace(line_start, line_start + line.size(), replacement);
  }
  return rewriting.finish();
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
  if (at + 1 >= text.size() || text[at + 1] != '^') return false;
  const std::size_t length = footnote_label_length(text, at + 2);
  if (length == 0) return false;
  // After "!" the bracket opens an image only when a source follows it ("![^a](a.png)").
  if (const std::size_t after = at + 3 + length; at > 0 && text[at - 1] == '!' &&
                                                 after < text.size() &&
                                                 (text[after] == '(' || text[after] == '[')) {
    return false;
  }
  std::size_t backslashes = 0;
  for (std::size_t j = at; j > 0 && text[j - 1] == '\\'; --j) ++backslashes;
  return backslashes % 2 == 0;
}

namespace {

// Whether a line opens a footnote definition: "[^label]:" after at most three spaces.
bool opens_footnote_definition(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  if (line.substr(i, 2) != "[^") return false;
  const std::size_t length = footnote_label_length(line, i + 2);
  return length > 0 && i + 3 + length < line.size() && line[i + 3 + length] == ':';
}

// Length of the block quote markers ("> > ") that open a line.
std::size_t block_quote_markers(std::string_view line) {
  std::size_t markers = 0;
  for (;;) {
    std::size_t i = markers;
    while (i < line.size() && i < markers + 3 && line[i] == ' ') ++i;
    if (i >= line.size() || line[i] != '>') return markers;
    markers = i + 1;
    if (markers < line.size() && line[markers] == ' ') ++markers;
  }
}

// A definition right under a line of text (another note, a paragraph, a list
// item) would be read as a continuation of that line's paragraph, where a
// note begins a block of its own; a blank line before it (with the block
// quote markers that open its line) keeps it apart. Empty when nothing needs
// separating.
std::string separate_footnote_definitions(std::string_view body) {
  Rewriting rewriting(body, 64);
  FenceTracker fences;
  bool after_text = false;
  text::Lines lines(body);
  while (const auto next = lines.next_as_written()) {
    const std::string_view line = *next;
    const std::size_t line_start = offset_in(body, line);
    if (fences.in_code(line) || line.find_first_not_of(" \t\r>") == std::string_view::npos) {
      after_text = false;
      continue;
    }
    const std::size_t quotes = block_quote_markers(line);
    if (!opens_footnote_definition(line.substr(quotes))) {
      after_text = true;
      continue;
    }
    if (after_text) {
      std::string blank_line(line.substr(0, quotes));
      blank_line += '\n';
      rewriting.replace(line_start, line_start, blank_line);
    }
    after_text = true;
  }
  return rewriting.finish();
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Columns of indentation at the start of a line, a tab reaching the next multiple of four.
std::size_t indent_columns(std::string_view line) {
  std::size_t columns = 0;
  for (const char c : line) {
    if (c == ' ') {
      ++columns;
    } else if (c == '\t') {
      columns += 4 - columns % 4;
    } else {
      break;
    }
  }
  return columns;
}

// The line with four columns less indentation (tabs of the indentation as spaces).
void append_dedented(std::string& out, std::string_view line) {
  const std::size_t columns = indent_columns(line);
  out.append(columns - 4, ' ');
  out.append(line.substr(line.find_first_not_of(" \t")));
}

// Rewrites the note whose definition line starts at `start` (see kNoteContinues) into `out`
// when blocks indented four columns past the definition follow it after a blank line, and
// answers where the rewritten text ends in `body`; 0 when the note is one paragraph.
std::size_t rewrite_continued_note(std::string_view body, std::size_t start, std::string& out) {
  text::Lines lines(body.substr(start));
  const std::string_view definition = lines.next_as_written().value_or(std::string_view());
  const std::size_t base = indent_columns(definition);
  // The first paragraph: the definition and the lines right after it. The note's further
  // blocks begin after a blank line, or right away with a line indented four columns past the
  // definition when the definition's own line holds nothing else, or that line is a fence (the
  // library would take an indented fence under a paragraph for a fence of its own, and never
  // close it). An unindented fence ends the paragraph, and the note is left as it is.
  const bool empty_first_line = is_blank_line(definition.substr(definition.find("]:") + 2));
  std::size_t paragraph_end = offset_in(body, lines.rest());
  while (const auto line = lines.next_as_written()) {
    if (is_blank_line(*line)) break;
    const bool fence = FenceTracker().in_code(*line);
    if ((fence || empty_first_line) && indent_columns(*line) >= base + 4) break;
    if (fence) return 0;
    paragraph_end = offset_in(body, lines.rest());
  }
  std::string rest;
  FenceTracker fences;
  std::size_t end = paragraph_end;  // just after the last line of the note
  std::string_view blanks;          // blank lines not yet known to lie inside the note
  std::size_t blanks_start = paragraph_end;
  for (text::Lines further(body.substr(paragraph_end));
       const auto next = further.next_as_written();) {
    const std::string_view line = *next;
    const std::size_t after = offset_in(body, further.rest());
    if (is_blank_line(line)) {
      if (blanks.empty()) blanks_start = offset_in(body, line);
      blanks = body.substr(blanks_start, after - blanks_start);
      continue;
    }
    // A line indented less ends the note, and any fenced block in it.
    if (indent_columns(line) < base + 4) break;
    rest.append(blanks);
    blanks = {};
    const std::size_t before = rest.size();
    append_dedented(rest, line);
    fences.in_code(std::string_view(rest).substr(before));
    rest += '\n';
    end = after;
  }
  if (rest.empty()) return 0;

  const std::size_t colon = definition.find("]:") + 2;
  out.append(body.substr(start, colon));
  out += kNoteContinues;
  out.append(body.substr(start + colon, paragraph_end - start - colon));
  if (out.back() != '\n') out += '\n';
  out += rest;
  const std::string indent(base, ' ');
  if (const std::string fence = fences.closing_fence(); !fence.empty()) {
    out += indent + fence + '\n';
  }
  out += indent;
  out += kNoteEnd;
  out += '\n';
  return end;
}

// Notes of several blocks, rewritten as kNoteContinues describes. Empty when there is none.
std::string continue_footnote_definitions(std::string_view body) {
  Rewriting rewriting(body, 256);
  FenceTracker fences;
  bool after_blank = true;
  text::Lines lines(body);
  while (const auto next = lines.next_as_written()) {
    const std::string_view line = *next;
    const std::size_t start = offset_in(body, line);
    if (fences.in_code(line)) {
      after_blank = false;
      continue;
    }
    const bool blank = is_blank_line(line);
    if (!blank && after_blank && opens_footnote_definition(line)) {
      std::string note;
      if (const std::size_t end = rewrite_continued_note(body, start, note); end > 0) {
        rewriting.replace(start, end, note);
        lines = text::Lines(body.substr(end));
        after_blank = false;
        continue;
      }
    }
    after_blank = blank;
  }
  return rewriting.finish();
}

// The library reads the byte after the last line when that line does not
// end with a line break (past the end of the text), so the text it is given
// always ends with one. A final line break does not change what is rendered.
void end_with_line_break(PreparedBody& prepared, std::string_view original) {
  const std::string_view text =
      prepared.rewritten.empty() ? original : std::string_view(prepared.rewritten);
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) return;
  if (prepared.rewritten.empty()) prepared.rewritten.assign(original);
  prepared.rewritten += '\n';
}

}  // namespace

PreparedBody prepare_body(std::string_view original, char* writable) {
  PreparedBody prepared;
  prepared.rewritten = rewrite_tables(original);
  for (const auto rewrite : {separate_footnote_definitions, continue_footnote_definitions}) {
    if (std::string rewritten =
            rewrite(prepared.rewritten.empty() ? original : std::string_view(prepared.rewritten));
        !rewritten.empty()) {
      prepared.rewritten = std::move(rewritten);
    }
  }
  const std::string_view body =
      prepared.rewritten.empty() ? original : std::string_view(prepared.rewritten);

  // Only a definition is marked: a reference stays a "[" the library reads as
  // punctuation (emphasis closes before it), and the renderer finds it in the text.
  std::vector<std::size_t> definitions;
  for (std::size_t at = body.find("[^"); at != std::string_view::npos;
       at = body.find("[^", at + 2)) {
    const std::size_t length = footnote_label_length(body, at + 2);
    const std::size_t colon = at + 3 + length;
    if (length == 0 || colon >= body.size() || body[colon] != ':' || !opens_line(body, at) ||
        !is_footnote_bracket(body, at)) {
      continue;
    }
    prepared.footnote_labels.emplace(body.substr(at + 2, length));
    if (may_read_as_link_definition(body.substr(colon + 1))) definitions.push_back(at);
  }
  if (definitions.empty()) {
    end_with_line_break(prepared, original);
    return prepared;
  }

  prepared.marked = true;
  if (writable != nullptr && prepared.rewritten.empty()) {
    for (const std::size_t at : definitions) writable[at] = kFootnoteMarker;
    end_with_line_break(prepared, original);
    return prepared;
  }
  std::string marked;
  marked.reserve(body.size() + 1);  // and the line break end_with_line_break may add
  prefer_huge_pages(marked);
  marked.assign(body);
  for (const std::size_t at : definitions) marked[at] = kFootnoteMarker;
  prepared.rewritten = std::move(marked);
  end_with_line_break(prepared, original);
  return prepared;
}

}  // namespace doroze::markdown
