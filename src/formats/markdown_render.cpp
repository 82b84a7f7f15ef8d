#include "formats/markdown_render.hpp"

#include <md4c.h>

#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "formats/markdown_entities.hpp"
#include "formats/markdown_html.hpp"
#include "formats/markdown_prepare.hpp"
#include "formats/markdown_slug.hpp"
#include "support/huge_pages.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"

namespace doroze::markdown {
namespace {

constexpr unsigned kParseFlags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Removes an attribute block ("{#id .class}") that ends the heading text,
// with the blanks before it. The block must come after the last code span.
void strip_attribute_block(std::string& text, std::size_t code_end) {
  std::size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1])) --end;
  if (end == 0 || text[end - 1] != '}') return;
  std::size_t open = end - 1;
  while (open > 0 && text[open - 1] != '{' && text[open - 1] != '}') --open;
  if (open == 0 || text[open - 1] != '{' || open - 1 < code_end) return;
  end = open - 1;
  while (end > 0 && is_blank(text[end - 1])) --end;
  text.resize(end);
}

// A table cell's code span with each "\|" read as "|": a table reads its cells
// so before anything else.
std::string unescape_cell_pipes(std::string_view code) {
  std::string out;
  for (std::size_t at = code.find("\\|"); at != std::string_view::npos; at = code.find("\\|")) {
    out.append(code.substr(0, at));
    code.remove_prefix(at + 1);
  }
  out.append(code);
  return out;
}

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether inline HTML opens an HTML heading block ("<h3>", "</h2 >"): the library wraps such a
// line in a paragraph, where a block of its own begins.
bool opens_heading_block(std::string_view html) {
  std::size_t i = 1;
  if (html.size() < 3 || html[0] != '<') return false;
  if (html[i] == '/') ++i;
  if (i + 1 >= html.size() || (html[i] != 'h' && html[i] != 'H') || html[i + 1] < '1' ||
      html[i + 1] > '6') {
    return false;
  }
  i += 2;
  return i == html.size() || is_white(html[i]) || html[i] == '>' || html.substr(i, 2) == "/>";
}

// A run of one delimiter character in the source ("*", "__", "~~") and how it stands: whether it
// may open (left-flanking) and close (right-flanking) a span, judged from the characters around it
// as the usual rules judge them (a character past either end, or a byte of a multi-byte
// character, reads as a letter would; the text's ends as white space).
struct DelimiterRun {
  char mark = '\0';
  std::size_t length = 0;
  bool left_flanking = false;
  bool right_flanking = false;
  bool measured = true;  // false for a run too long to measure
};

DelimiterRun delimiter_run_at(std::string_view source, std::size_t at) {
  // A run is measured a few marks either way: a longer one is left unjudged, so that a line of
  // thousands of marks costs no more than a short one.
  constexpr std::size_t kMeasured = 16;
  DelimiterRun run;
  run.mark = source[at];
  std::size_t start = at;
  std::size_t end = at;
  while (start > 0 && at - start < kMeasured && source[start - 1] == run.mark) --start;
  while (end < source.size() && end - at < kMeasured && source[end] == run.mark) ++end;
  run.length = end - start;
  run.measured = (start == 0 || source[start - 1] != run.mark) &&
                 (end == source.size() || source[end] != run.mark);
  const char before = start > 0 ? source[start - 1] : ' ';
  const char after = end < source.size() ? source[end] : ' ';
  run.left_flanking = !is_white(after) && (!is_ascii_punctuation(after) || is_white(before) ||
                                           is_ascii_punctuation(before));
  run.right_flanking = !is_white(before) && (!is_ascii_punctuation(before) || is_white(after) ||
                                             is_ascii_punctuation(after));
  return run;
}

// Whether an opening and a closing run may pair as the usual rules let them: a strikethrough
// opens on a left-flanking run and closes on a right-flanking one; emphasis obeys in addition the
// rule of three (when either run could both open and close, their lengths may not add up to a
// multiple of three unless both are multiples of three).
bool runs_pair(const DelimiterRun& opener, const DelimiterRun& closer) {
  if (!opener.measured || !closer.measured) return true;
  if (!opener.left_flanking || !closer.right_flanking) return false;
  if (opener.mark == '~') return true;
  const bool underscore = opener.mark == '_';
  const bool opener_closes = opener.right_flanking && !underscore;
  const bool closer_opens = closer.left_flanking && !underscore;
  if (!opener_closes && !closer_opens) return true;
  return (opener.length + closer.length) % 3 != 0 ||
         (opener.length % 3 == 0 && closer.length % 3 == 0);
}

// Walks the library's events for one body and writes the HTML. Text that may
// hold footnote brackets is gathered until the next other event, so that a
// bracket split over several text runs is still seen whole; in gathered text
// a footnote bracket is always written as the marker.
class Renderer {
 public:
  Renderer(std::string_view source, bool marked, std::unordered_set<std::string> footnote_labels,
           HeadingStyle style)
      : source_(source), marked_(marked), defined_(std::move(footnote_labels)), style_(style) {
    // Rendered HTML is seldom twice the size of its source, and the answer
    // is written in this buffer (answer_room); pages reserved but never
    // written cost nothing.
    html_.reserve(answer_room(source.size() * 2));
    prefer_huge_pages(html_);
  }

  RenderedBody run() {
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = kParseFlags;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
      static_cast<Renderer*>(self)->enter_block(type, detail);
      return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self) {
      static_cast<Renderer*>(self)->leave_block(type);
      return 0;
    };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
      static_cast<Renderer*>(self)->enter_span(type, detail);
      return 0;
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* self) {
      static_cast<Renderer*>(self)->leave_span(type);
      return 0;
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
      static_cast<Renderer*>(self)->text(type, std::string_view(text, size));
      return 0;
    };
    // The library fails only when it cannot allocate.
    if (md_parse(source_.data(), static_cast<MD_SIZE>(source_.size()), &parser, this) != 0) {
      throw std::bad_alloc();
    }
    settle();
    close_item_note();
    for (; continued_notes_ > 0; --continued_notes_) html_ += "</div>\n";
    return RenderedBody{std::move(html_), std::move(headings_), std::move(raw_html_)};
  }

 private:
  void note_raw_html(std::size_t start, std::size_t end) {
    if (start == end) return;
    if (!raw_html_.empty() && raw_html_.back() == start) {
      raw_html_.back() = end;
    } else {
      raw_html_.push_back(start);
      raw_html_.push_back(end);
    }
  }

  void fresh_line() {
    if (!html_.empty() && html_.back() != '\n') html_ += '\n';
  }

  // Appends a text run of the source, with its footnote brackets as markers.
  void append_source_text(std::string& out, std::string_view run) const {
    const std::size_t offset = static_cast<std::size_t>(run.data() - source_.data());
    if (run.data() < source_.data() || offset + run.size() > source_.size()) {
      out += run;  // not a run of the source: no bracket in it
      return;
    }
    std::size_t start = 0;
    for (std::size_t i = run.find('['); i != std::string_view::npos; i = run.find('[', i + 1)) {
      if (!is_footnote_bracket(source_, offset + i)) continue;
      out.append(run.data() + start, i - start);
      out += kFootnoteMarker;
      start = i + 1;
    }
    out.append(run.data() + start, run.size() - start);
  }

  bool may_hold_bracket(std::string_view run) const {
    return run.find('[') != std::string_view::npos ||
           (marked_ && run.find(kFootnoteMarker) != std::string_view::npos);
  }

  // Writes the gathered text, and the start of a paragraph that waited for it.
  void settle() {
    open_pending_block();
    if (pending_.empty()) return;
    write_text_with_references(pending_);
    pending_.clear();
  }

  // A paragraph, or the text of a tight list item, is opened once its first
  // text is known: one that begins with "[^label]:" is a footnote definition.
  void open_pending_block() {
    const Opening opening = std::exchange(opening_, Opening::None);
    if (opening == Opening::None) return;
    std::size_t length = 0;
    if (pending_.size() > 2 && pending_[0] == kFootnoteMarker && pending_[1] == '^' &&
        (length = footnote_label_length(pending_, 2)) > 0 && pending_.size() > 3 + length &&
        pending_[3 + length] == ':') {
      std::string label = pending_.substr(2, length);
      std::size_t consumed = 4 + length;
      const bool continues = consumed < pending_.size() && pending_[consumed] == kNoteContinues;
      consumed += continues;
      while (consumed < pending_.size() && is_blank(pending_[consumed])) ++consumed;
      pending_.erase(0, consumed);
      fresh_line();
      html_ += "<div class=\"footnote-definition\" id=\"";
      append_escaped(html_, label);
      html_ += "\"><sup class=\"footnote-definition-label\">";
      html_ += std::to_string(footnote_number(label));
      html_ += "</sup>\n<p>";
      defined_.insert(std::move(label));
      note_ = opening == Opening::ItemText ? Note::ItemText
              : continues                  ? Note::Continued
                                           : Note::Paragraph;
    } else if (opening == Opening::Paragraph) {
      fresh_line();
      html_ += "<p>";
    }
  }

  // The note that filled the text of a tight list item ends with that text.
  void close_item_note() {
    if (note_ != Note::ItemText) return;
    html_ += "</p>\n</div>\n";
    note_ = Note::None;
  }

  // The line that follows the last block of a note of several blocks.
  bool is_note_end(std::string_view html) const {
    const std::size_t start = html.find_first_not_of(' ');
    return in_html_block_ && start != std::string_view::npos &&
           html.substr(start).starts_with(kNoteEnd);
  }

  unsigned footnote_number(const std::string& label) {
    const auto next = static_cast<unsigned>(numbers_.size() + 1);
    return numbers_.try_emplace(label, next).first->second;
  }

  // Length of the "[^label]" whose marker is at `at` when the label names a
  // footnote; otherwise 0.
  std::size_t reference_length(std::string_view text, std::size_t at) const {
    if (at + 1 >= text.size() || text[at + 1] != '^') return 0;
    const std::size_t length = footnote_label_length(text, at + 2);
    if (length == 0 || !defined_.count(std::string(text.substr(at + 2, length)))) return 0;
    return length + 3;
  }

  // Writes escaped text in which each "[^label]" naming a footnote becomes
  // its numbered reference; other markers are written as "[".
  void write_text_with_references(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t at = text.find(kFootnoteMarker); at != std::string_view::npos;
         at = text.find(kFootnoteMarker, at + 1)) {
      const std::size_t length = reference_length(text, at);
      if (length == 0) continue;
      append_escaped(html_, text.substr(start, at - start));
      const std::string label(text.substr(at + 2, length - 3));
      html_ += "<sup class=\"footnote-reference\"><a href=\"#";
      append_escaped(html_, label);
      html_ += "\">";
      html_ += std::to_string(footnote_number(label));
      html_ += "</a></sup>";
      start = at + length;
      at = start - 1;
    }
    append_escaped(html_, text.substr(start));
  }

  // A text run outside headings and image descriptions.
  void normal_text(std::string_view run) {
    const bool bracket = may_hold_bracket(run);
    if (pending_.empty()) {
      if (opening_ != Opening::None &&
          !(bracket && (run.front() == '[' || run.front() == kFootnoteMarker))) {
        open_pending_block();
      }
      if (opening_ == Opening::None && !bracket) {
        append_escaped(html_, run);
        return;
      }
    }
    append_source_text(pending_, run);
  }

  // Text decoded from a character reference: never a footnote bracket.
  void decoded_text(std::string_view text) {
    if (in_heading_) {
      heading_text_ += text;
    } else if (image_depth_ > 0 || !pending_.empty() || opening_ != Opening::None) {
      pending_ += text;
    } else {
      append_escaped(html_, text);
    }
  }

  void finish_heading() {
    strip_attribute_block(heading_text_, heading_code_end_);
    // Footnote references are dropped from a heading; other markers are "[".
    std::string text;
    text.reserve(heading_text_.size());
    for (std::size_t i = 0; i < heading_text_.size(); ++i) {
      if (heading_text_[i] == kNoteContinues) continue;
      if (heading_text_[i] != kFootnoteMarker) {
        text += heading_text_[i];
      } else if (const std::size_t length = reference_length(heading_text_, i); length > 0) {
        i += length - 1;
      } else {
        text += '[';
      }
    }

    std::string id = heading_slug(text);
    const char level = static_cast<char>('0' + heading_level_);
    html_ += "<h";
    html_ += level;
    html_ += " id=\"";
    append_escaped(html_, id);
    html_ += "\">";
    append_escaped(html_, text);
    html_ += "</h";
    html_ += level;
    html_ += '>';
    headings_.push_back(Heading{heading_level_, std::move(text), std::move(id)});
    in_heading_ = false;
    heading_text_.clear();
  }

  // Each kind of block opens through its own helper; the paragraph and the item's text wait for
  // their first text (open_pending_block).
  void enter_block(MD_BLOCKTYPE type, void* detail) {
    settle();
    close_item_note();
    switch (type) {
      case MD_BLOCK_DOC:
      case MD_BLOCK_TBODY:
        break;
      case MD_BLOCK_QUOTE:
        ++quote_depth_;
        open_on_fresh_line("<blockquote>\n");
        break;
      case MD_BLOCK_UL:
        open_on_fresh_line("<ul>\n");
        break;
      case MD_BLOCK_OL:
        open_ordered_list(*static_cast<const MD_BLOCK_OL_DETAIL*>(detail));
        break;
      case MD_BLOCK_LI:
        open_item(*static_cast<const MD_BLOCK_LI_DETAIL*>(detail));
        break;
      case MD_BLOCK_HR:
        open_on_fresh_line("<hr />\n");
        break;
      case MD_BLOCK_H:
        open_heading(*static_cast<const MD_BLOCK_H_DETAIL*>(detail));
        break;
      case MD_BLOCK_CODE:
        open_code(*static_cast<const MD_BLOCK_CODE_DETAIL*>(detail));
        break;
      case MD_BLOCK_HTML:
        fresh_line();
        in_html_block_ = true;
        break;
      case MD_BLOCK_P:
        opening_ = Opening::Paragraph;
        break;
      case MD_BLOCK_TABLE:
        open_on_fresh_line("<table>");
        break;
      case MD_BLOCK_THEAD:
        in_table_head_ = true;
        html_ += "<thead>";
        break;
      case MD_BLOCK_TR:
        if (!in_table_head_) {
          in_body_row_ = true;
          row_start_ = html_.size();
          row_content_ = false;
          row_html_.clear();
        }
        html_ += "<tr>";
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        open_cell(type, *static_cast<const MD_BLOCK_TD_DETAIL*>(detail));
        break;
    }
  }

  void open_on_fresh_line(std::string_view tag) {
    fresh_line();
    html_ += tag;
  }

  void open_ordered_list(const MD_BLOCK_OL_DETAIL& list) {
    fresh_line();
    if (list.start == 1) {
      html_ += "<ol>\n";
      return;
    }
    html_ += "<ol start=\"";
    html_ += std::to_string(list.start);
    html_ += "\">\n";
  }

  void open_item(const MD_BLOCK_LI_DETAIL& item) {
    fresh_line();
    html_ += "<li>";
    if (item.is_task) {
      html_ += item.task_mark == ' ' ? "<input disabled=\"\" type=\"checkbox\"/>\n"
                                     : "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n";
    }
    opening_ = Opening::ItemText;
  }

  // A heading with an id gathers its text first (finish_heading writes it); a plain one opens
  // at once.
  void open_heading(const MD_BLOCK_H_DETAIL& heading) {
    heading_level_ = heading.level;
    if (style_ == HeadingStyle::Plain) {
      fresh_line();
      html_ += "<h";
      html_ += static_cast<char>('0' + heading_level_);
      html_ += '>';
      return;
    }
    in_heading_ = true;
    heading_code_end_ = 0;
  }

  void open_code(const MD_BLOCK_CODE_DETAIL& code) {
    fresh_line();
    if (code.lang.size == 0) {
      html_ += "<pre><code>";
      return;
    }
    html_ += "<pre><code class=\"language-";
    append_attribute(html_, code.lang);
    html_ += "\">";
  }

  void open_cell(MD_BLOCKTYPE type, const MD_BLOCK_TD_DETAIL& cell) {
    in_cell_ = true;
    html_ += type == MD_BLOCK_TH ? "<th" : "<td";
    switch (cell.align) {
      case MD_ALIGN_LEFT:
        html_ += " style=\"text-align: left\">";
        break;
      case MD_ALIGN_CENTER:
        html_ += " style=\"text-align: center\">";
        break;
      case MD_ALIGN_RIGHT:
        html_ += " style=\"text-align: right\">";
        break;
      default:
        html_ += '>';
        break;
    }
  }

  void leave_block(MD_BLOCKTYPE type) {
    if (type == MD_BLOCK_H && style_ == HeadingStyle::WithIds) {
      finish_heading();
      return;
    }
    settle();
    close_item_note();
    switch (type) {
      case MD_BLOCK_QUOTE:
        --quote_depth_;
        html_ += "</blockquote>\n";
        break;
      case MD_BLOCK_UL:
        html_ += "</ul>\n";
        break;
      case MD_BLOCK_OL:
        html_ += "</ol>\n";
        break;
      case MD_BLOCK_LI:
        html_ += "</li>\n";
        break;
      case MD_BLOCK_CODE:
        html_ += "</code></pre>\n";
        break;
      case MD_BLOCK_P:
        // A note whose first line holds only its label has no first paragraph.
        if (std::exchange(bare_paragraph_, false)) {
          if (std::exchange(verbatim_, false)) write_verbatim();
          html_ += '\n';
        } else if (note_ != Note::None && html_.ends_with("<p>")) {
          html_.resize(html_.size() - 3);
        } else {
          html_ += "</p>\n";
        }
        // A note of several blocks stays open until its end line.
        if (note_ == Note::Paragraph) html_ += "</div>\n";
        continued_notes_ += note_ == Note::Continued;
        note_ = Note::None;
        break;
      case MD_BLOCK_HTML:
        in_html_block_ = false;
        dropping_note_end_ = false;
        break;
      case MD_BLOCK_TABLE:
        html_ += "</tbody></table>\n";
        if (!after_table_.empty()) {
          const std::size_t start = html_.size();
          html_ += after_table_;
          note_raw_html(start, html_.size() - 1);
          after_table_.clear();
        }
        break;
      case MD_BLOCK_THEAD:
        html_ += "</thead><tbody>\n";
        in_table_head_ = false;
        break;
      case MD_BLOCK_TR:
        if (std::exchange(in_body_row_, false) && !row_content_ && row_html_.starts_with("<!--")) {
          drop_comment_row();
          break;
        }
        html_ += in_table_head_ ? "</tr>" : "</tr>\n";
        break;
      case MD_BLOCK_TH:
        html_ += "</th>";
        in_cell_ = false;
        break;
      case MD_BLOCK_H:
        html_ += "</h";
        html_ += static_cast<char>('0' + heading_level_);
        html_ += ">\n";
        break;
      case MD_BLOCK_TD:
        html_ += "</td>";
        in_cell_ = false;
        break;
      default:
        break;
    }
  }

  // Where the delimiter run of an emphasis or strikethrough span lies in the source: the first
  // of its marks after the last text read, looked for a few bytes on; an opening run is the
  // first that can open (a list item's "*" before it cannot). `at` is npos when none is found.
  struct Delimiter {
    std::size_t at = std::string_view::npos;
    DelimiterRun run;
  };
  Delimiter delimiter_after_last_text(std::string_view marks, bool opening) const {
    constexpr std::size_t kReach = 32;
    const std::size_t reach = std::min(source_.size(), last_source_end_ + kReach + 1);
    for (std::size_t at = last_source_end_; at < reach; ++at) {
      // One or two marks, compared as they stand (a search of them for each byte costs more).
      if (source_[at] != marks.front() && source_[at] != marks.back()) continue;
      const DelimiterRun run = delimiter_run_at(source_, at);
      if (!opening || run.left_flanking) return Delimiter{at, run};
      at += run.length - 1;
    }
    return Delimiter{};
  }

  // Where a link's address ends in the source (an inline link's address may hold marks, which
  // come before the marks of a span that closes after the link); 0 when it lies elsewhere.
  std::size_t address_end(const MD_ATTRIBUTE& address) const {
    const std::string_view text(address.text, address.size);
    if (text.empty() || text.data() < source_.data() ||
        text.data() + text.size() > source_.data() + source_.size()) {
      return 0;
    }
    return static_cast<std::size_t>(text.data() + text.size() - source_.data());
  }

  // Past the marks a span took from its run, so that the next span looks beyond them.
  void pass_marks(const Delimiter& marks, std::size_t used) {
    if (marks.at == std::string_view::npos) return;
    last_source_end_ = std::min(source_.size(), marks.at + (used > 0 ? used : marks.run.length));
  }

  void open_delimited(std::string_view tag, std::string_view marks, std::size_t marks_used) {
    const Delimiter opener = delimiter_after_last_text(marks, true);
    open_spans_.push_back(OpenSpan{html_.size(), opener});
    pass_marks(opener, marks_used);
    html_ += tag;
  }

  // The library pairs some runs that the usual rules leave as text ("(~1 h) and (~2 h)", "'*' or
  // '**'"): such a span is written as the marks it was made of.
  void close_delimited(std::string_view open_tag, std::string_view close_tag,
                       std::string_view marks, std::size_t marks_used) {
    const OpenSpan span = open_spans_.back();
    open_spans_.pop_back();
    const Delimiter closer = delimiter_after_last_text(marks, false);
    pass_marks(closer, marks_used);
    // A span is judged only while it is short, so that rewriting its opening tag stays cheap.
    constexpr std::size_t kJudged = 4096;
    const DelimiterRun& opener = span.opener.run;
    if (span.opener.at == std::string_view::npos || closer.at == std::string_view::npos ||
        html_.size() - span.html_at > kJudged || opener.mark != closer.run.mark ||
        runs_pair(opener, closer.run)) {
      html_ += close_tag;
      return;
    }
    const std::size_t opened =
        marks_used > 0 ? marks_used : std::min<std::size_t>(opener.length, 2);
    const std::size_t closed =
        marks_used > 0 ? marks_used : std::min<std::size_t>(closer.run.length, 2);
    html_.replace(span.html_at, open_tag.size(), opened, opener.mark);
    const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(opened) - static_cast<std::ptrdiff_t>(open_tag.size());
    for (auto it = raw_html_.rbegin(); it != raw_html_.rend() && *it > span.html_at; ++it) {
      *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + shift);
    }
    html_.append(closed, closer.run.mark);
  }

  // The library reads an HTML comment right under a table as one more row of it, where the
  // comment ends the table: the row is taken out and the comment written after the table.
  void drop_comment_row() {
    html_.resize(row_start_);
    while (!raw_html_.empty() && raw_html_[raw_html_.size() - 2] >= row_start_) {
      raw_html_.resize(raw_html_.size() - 2);
    }
    after_table_ += row_html_;
    after_table_ += '\n';
  }

  // The paragraph that opened with an HTML heading, written as the HTML block it is: its lines as
  // they stand in the source.
  void write_verbatim() {
    std::size_t end = source_.find('\n', std::max(last_source_end_, verbatim_from_));
    if (end == std::string_view::npos) end = source_.size();
    if (end > verbatim_from_ && source_[end - 1] == '\r') --end;
    const std::size_t start = html_.size();
    append_unmarked(html_, source_.substr(verbatim_from_, end - verbatim_from_));
    note_raw_html(start, html_.size());
  }

  void enter_span(MD_SPANTYPE type, void* detail) {
    if (in_heading_ || verbatim_) return;  // a heading keeps only the text of its parts
    if (image_depth_ > 0) {
      if (type == MD_SPAN_IMG) ++image_depth_;
      return;  // an image description keeps only its text
    }
    settle();
    row_content_ = true;
    switch (type) {
      case MD_SPAN_EM:
        open_delimited("<em>", "*_", 1);
        break;
      case MD_SPAN_STRONG:
        open_delimited("<strong>", "*_", 2);
        break;
      case MD_SPAN_DEL:
        open_delimited("<del>", "~", 0);
        break;
      case MD_SPAN_CODE:
        html_ += "<code>";
        break;
      case MD_SPAN_A: {
        const auto* link = static_cast<const MD_SPAN_A_DETAIL*>(detail);
        link_ends_.push_back(address_end(link->href));
        html_ += "<a href=\"";
        append_attribute(html_, link->href);
        if (link->title.size > 0) {
          html_ += "\" title=\"";
          append_attribute(html_, link->title);
        }
        html_ += "\">";
        break;
      }
      case MD_SPAN_IMG: {
        const auto* image = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
        html_ += "<img src=\"";
        append_attribute(html_, image->src);
        html_ += "\" alt=\"";
        image_title_.clear();
        append_attribute(image_title_, image->title);
        image_depth_ = 1;
        break;
      }
      default:
        break;
    }
  }

  void leave_span(MD_SPANTYPE type) {
    if (in_heading_ || verbatim_) return;
    if (image_depth_ > 0) {
      if (type != MD_SPAN_IMG || --image_depth_ > 0) return;
      append_escaped(html_, pending_);
      pending_.clear();
      if (!image_title_.empty()) {
        html_ += "\" title=\"";
        html_ += image_title_;
      }
      html_ += "\" />";
      return;
    }
    settle();
    switch (type) {
      case MD_SPAN_EM:
        close_delimited("<em>", "</em>", "*_", 1);
        break;
      case MD_SPAN_STRONG:
        close_delimited("<strong>", "</strong>", "*_", 2);
        break;
      case MD_SPAN_DEL:
        close_delimited("<del>", "</del>", "~", 0);
        break;
      case MD_SPAN_CODE:
        html_ += "</code>";
        break;
      case MD_SPAN_A:
        last_source_end_ = std::max(last_source_end_, link_ends_.back());
        link_ends_.pop_back();
        html_ += "</a>";
        break;
      default:
        break;
    }
  }

  void text(MD_TEXTTYPE type, std::string_view text) {
    if (text.data() >= source_.data() &&
        text.data() + text.size() <= source_.data() + source_.size())
      last_source_end_ = static_cast<std::size_t>(text.data() + text.size() - source_.data());
    if (verbatim_) return;
    if (type != MD_TEXT_HTML) row_content_ = true;
    switch (type) {
      case MD_TEXT_NORMAL:
        if (in_heading_) {
          append_source_text(heading_text_, text);
        } else if (image_depth_ > 0) {
          pending_ += text;
        } else {
          normal_text(text);
        }
        break;
      case MD_TEXT_NULLCHAR:
        decoded_text(kReplacementCharacter);
        break;
      case MD_TEXT_ENTITY:
        scratch_.clear();
        decoded_text(append_decoded_entity(scratch_, text) ? std::string_view(scratch_) : text);
        break;
      case MD_TEXT_SOFTBR:
      case MD_TEXT_BR:
        // Line breaks vanish from headings and are blanks in image descriptions.
        if (in_heading_) break;
        if (image_depth_ > 0) {
          pending_ += ' ';
        } else if (type == MD_TEXT_SOFTBR) {
          decoded_text("\n");
        } else {
          settle();
          html_ += "<br />\n";
        }
        break;
      case MD_TEXT_CODE:
        if (in_cell_ && text.find("\\|") != std::string_view::npos) {
          scratch_ = unescape_cell_pipes(text);
          text = scratch_;
        }
        if (in_heading_) {
          append_unmarked(heading_text_, text);
          heading_code_end_ = heading_text_.size();
        } else if (image_depth_ > 0) {
          pending_ += text;
        } else {
          settle();
          append_escaped(html_, text);
        }
        break;
      case MD_TEXT_HTML:
        if (dropping_note_end_ || is_note_end(text)) {
          if (!dropping_note_end_ && continued_notes_ > 0) {
            --continued_notes_;
            html_ += "</div>\n";
          }
          dropping_note_end_ = true;
          break;
        }
        // Inline HTML is dropped from headings and image descriptions.
        if (in_body_row_) row_html_ += text;
        if (opening_ == Opening::Paragraph && pending_.empty() && opens_heading_block(text)) {
          opening_ = Opening::None;  // written as the block it is, without a paragraph
          bare_paragraph_ = true;
          fresh_line();
          // Its lines are written as they stand, unless block quote markers stand among them.
          if (quote_depth_ == 0 && last_source_end_ >= text.size() &&
              source_.data() + last_source_end_ == text.data() + text.size()) {
            verbatim_ = true;
            verbatim_from_ = last_source_end_ - text.size();
            break;
          }
        }
        if (!in_heading_ && image_depth_ == 0) {
          settle();
          const std::size_t start = html_.size();
          append_unmarked(html_, text);
          note_raw_html(start, html_.size());
        }
        break;
      default:
        break;
    }
  }

  std::string_view source_;
  bool marked_;  // the source holds footnote markers
  std::unordered_set<std::string> defined_;
  std::unordered_map<std::string, unsigned> numbers_;
  std::string html_;
  std::vector<Heading> headings_;
  std::vector<std::size_t> raw_html_;  // see RenderedBody
  std::string pending_;                // gathered text not yet written
  std::string scratch_;
  // A block whose opening waits for its first text.
  enum class Opening { None, Paragraph, ItemText } opening_ = Opening::None;
  // The footnote definition whose first paragraph is open, and how it ends.
  enum class Note { None, Paragraph, Continued, ItemText } note_ = Note::None;
  unsigned continued_notes_ = 0;  // notes of several blocks not yet closed
  bool in_html_block_ = false;
  bool dropping_note_end_ = false;
  bool in_cell_ = false;
  bool in_table_head_ = false;
  bool in_heading_ = false;
  unsigned heading_level_ = 1;
  std::string heading_text_;
  std::size_t heading_code_end_ = 0;
  std::size_t last_source_end_ = 0;  // offset in the source just past the last text read
  // An emphasis or strikethrough span being written: where its tag starts in the HTML, and
  // its opening marks in the source.
  struct OpenSpan {
    std::size_t html_at;
    Delimiter opener;
  };
  std::vector<OpenSpan> open_spans_;
  std::vector<std::size_t> link_ends_;  // address_end of the links being written
  bool bare_paragraph_ = false;         // a paragraph that is an HTML block, written without <p>
  bool verbatim_ = false;               // the bare paragraph is written from the source at its end
  std::size_t verbatim_from_ = 0;
  unsigned quote_depth_ = 0;
  // The body row being written: where it starts, whether it holds anything but inline HTML,
  // and that HTML.
  bool in_body_row_ = false;
  std::size_t row_start_ = 0;
  bool row_content_ = false;
  std::string row_html_;
  std::string after_table_;  // comments to write after the table
  unsigned image_depth_ = 0;
  std::string image_title_;
  HeadingStyle style_;
};

}  // namespace

RenderedBody render_body(std::string_view body, char* writable) {
  return render_body_with(body, HeadingStyle::WithIds, writable);
}

RenderedBody render_body_with(std::string_view body, HeadingStyle style, char* writable) {
  PreparedBody prepared = prepare_body(body, writable);
  const std::string_view source =
      prepared.rewritten.empty() ? body : std::string_view(prepared.rewritten);
  return Renderer(source, prepared.marked, std::move(prepared.footnote_labels), style).run();
}

}  // namespace doroze::markdown
