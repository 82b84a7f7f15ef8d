/*
 * Turns a parsed HTML tree into Markdown in one depth-first walk and lists the addresses of the
 * images it wrote. The walk enters and leaves nodes; in between, text, code spans, links and marks
 * gather in one inline buffer, which flush writes out as a paragraph or heading at the next block
 * boundary. Blocks reach the output through write_lines, which adds the quote marks and list
 * indentation of the containers open at that moment, so the buffer must be flushed before a
 * container is pushed or popped. The cells of a simple table take another path: each is kept as a
 * string until the table ends.
 */
#include "feeds/extract/html_to_markdown.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "feeds/extract/markdown_text.hpp"
#include "feeds/html/elements.hpp"
#include "feeds/html/spaces.hpp"
#include "feeds/url/url.hpp"
#include "support/ascii.hpp"

namespace doroze::feeds {
namespace {

using html::Document;
using html::heading_level;
using html::is_block_element;
using html::is_unrendered_element;
using html::kNoNode;
using html::NodeId;

constexpr char kBreak = '\n';  // a hard line break inside the inline buffer

// Callers make their fence one backtick longer than this, so that nothing inside can close it:
// "a``b`c" gives 2 and so a fence of 3.
std::size_t longest_backtick_run(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The text of a <pre> with <br> as line feeds.
std::string preformatted_text(const Document& doc, NodeId pre) {
  std::string text;
  for (NodeId n = doc.first_child(pre); n != kNoNode;) {
    if (doc.is_text(n))
      text += doc.text(n);
    else if (doc.has_tag(n, GUMBO_TAG_BR))
      text += '\n';
    // An unrendered element is stepped over together with its children, so the text of a script
    // does not end up in the code.
    n = doc.is_element(n) && is_unrendered_element(doc.tag(n)) ? doc.next_after(n, pre)
                                                               : doc.next_in(n, pre);
  }
  // The parser drops one leading line feed; a trailing one ends the fence anyway.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A fenced code block's language: the first "language-x" or "lang-x" class of the element or
// its first child, kept only when it is plain.
std::string code_language(const Document& doc, NodeId pre) {
  // The class may sit on the <pre> or on the <code> inside it; the <pre> is asked first, and a
  // <pre> without element children leaves kNoNode as the second node.
  for (NodeId n : {pre, doc.first_element_child(pre)}) {
    if (n == kNoNode) continue;
    std::string_view classes = doc.attribute_or_empty(n, "class");
    for (std::string_view prefix : {"language-", "lang-"}) {
      std::size_t at = classes.find(prefix);
      if (at == std::string_view::npos) continue;
      std::string lang;
      // Reading stops at the first character that is not plain, so "hljs language-c++ dark" gives
      // "c++", and neither a space nor a backtick can get into the fence's opening line.
      for (std::size_t i = at + prefix.size(); i < classes.size(); ++i) {
        char c = classes[i];
        bool plain = is_ascii_alnum(c) || c == '-' || c == '+' || c == '_' || c == '.';
        if (!plain) break;
        lang += c;
      }
      // An empty or overlong name is not cut to fit: the search goes on with the other prefix,
      // then with the child.
      if (!lang.empty() && lang.size() <= 32) return lang;
    }
  }
  return {};
}

// A table written as a pipe table when every cell holds inline content only.
bool is_simple_table(const Document& doc, NodeId table) {
  // A table without any row is not simple either. A table holding another table is refused here,
  // so two pipe tables are never collected at the same time.
  bool has_row = false;
  for (NodeId n = doc.first_child(table); n != kNoNode; n = doc.next_in(n, table)) {
    if (!doc.is_element(n)) continue;
    switch (doc.tag(n)) {
      case GUMBO_TAG_TABLE:
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
      case GUMBO_TAG_PRE:
      case GUMBO_TAG_BLOCKQUOTE:
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
      case GUMBO_TAG_HR:
        return false;
      case GUMBO_TAG_TR:
        has_row = true;
        break;
      default:
        break;
    }
  }
  return has_row;
}

// Good for one run, which moves the output out of it. The document is held by reference and must
// outlive the converter.
class Converter {
 public:
  Converter(const Document& doc, std::optional<Url> base) : doc_(doc), base_(std::move(base)) {}

  // Walks with a loop instead of recursion, so deeply nested pages cannot exhaust the stack. The
  // scope node itself is neither entered nor left, and a node whose enter returned false gets no
  // leave.
  MarkdownWithImages run(NodeId scope) {
    NodeId n = doc_.first_child(scope);
    while (n != kNoNode) {
      bool descend = enter(n);
      if (descend && doc_.first_child(n) != kNoNode) {
        n = doc_.first_child(n);
        continue;
      }
      // A node that was entered but has no children is left here, since the climb below only
      // leaves parents.
      if (descend) leave(n);
      while (n != scope && doc_.next_sibling(n) == kNoNode) {
        n = doc_.parent(n);
        if (n == scope) break;
        leave(n);
      }
      if (n == scope) break;
      n = doc_.next_sibling(n);
    }
    // Text after the last block boundary is still in the inline buffer. The result then ends in
    // one line feed, or is empty when nothing was written.
    flush();
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    if (!out_.empty()) out_ += '\n';
    return MarkdownWithImages{std::move(out_), std::move(images_)};
  }

 private:
  // Open containers form a stack, outermost first. Quotes and items add to the prefix of a line; a
  // list only hands out the numbers of its items.
  enum class ContainerKind { Quote, List, Item };
  struct Container {
    ContainerKind kind = ContainerKind::Quote;
    NodeId node = kNoNode;
    std::string marker;  // an item's "- " or "3. "
    bool marker_written = false;
    bool ordered = false;  // lists
    long next_number = 1;  // ordered lists
  };
  static Container container(ContainerKind kind, NodeId node) {
    Container c;
    c.kind = kind;
    c.node = node;
    return c;
  }
  // An open link or mark. Its closing text is fixed when it opens, and `start` lets an empty one
  // be taken back.
  struct InlineFrame {
    NodeId node;
    std::size_t start;  // where the frame's opening mark begins in inline_
    std::string close;  // what ends it ("*", "**", "~~", "](url)")
    bool link = false;
  };
  // Rows hold finished cell texts. Having at least one row is also the sign that inline text now
  // belongs to the table.
  struct TableFrame {
    NodeId node;
    std::vector<std::vector<std::string>> rows;
    bool header_row = false;  // the first row is made of th cells
  };

  // --- walking ---

  // Whether the walk goes into the node's children.
  bool enter(NodeId n) {
    if (doc_.is_text(n)) {
      append_text(doc_.text(n));
      return false;
    }
    if (!doc_.is_element(n)) return false;
    const GumboTag tag = doc_.tag(n);
    // The mere presence of "hidden" counts, whatever its value. The whole subtree is skipped.
    if (is_unrendered_element(tag) || doc_.attribute(n, "hidden")) return false;
    if (int level = heading_level(tag)) return enter_heading(level);
    switch (tag) {
      case GUMBO_TAG_BR:
        return enter_break();
      case GUMBO_TAG_HR:
        return enter_rule();
      case GUMBO_TAG_PRE:
        return enter_preformatted(n);
      case GUMBO_TAG_CODE:
      case GUMBO_TAG_KBD:
      case GUMBO_TAG_SAMP:
      case GUMBO_TAG_TT:
        return enter_code(n);
      case GUMBO_TAG_IMG:
        return enter_image(n);
      case GUMBO_TAG_A:
        return enter_link(n);
      case GUMBO_TAG_EM:
      case GUMBO_TAG_I:
      case GUMBO_TAG_CITE:
      case GUMBO_TAG_VAR:
      case GUMBO_TAG_DFN:
        return enter_mark(n, "*");
      case GUMBO_TAG_STRONG:
      case GUMBO_TAG_B:
        return enter_mark(n, "**");
      case GUMBO_TAG_DEL:
      case GUMBO_TAG_S:
      case GUMBO_TAG_STRIKE:
        return enter_mark(n, "~~");
      case GUMBO_TAG_BLOCKQUOTE:
        return enter_quote(n);
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        return enter_list(n, tag == GUMBO_TAG_OL);
      case GUMBO_TAG_LI:
        return enter_item(n);
      case GUMBO_TAG_TABLE:
        return enter_table(n);
      case GUMBO_TAG_TR:
        return enter_row(n);
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        return enter_cell(n, tag == GUMBO_TAG_TH);
      default:
        // An unlisted block element ends the paragraph before it; an unlisted inline one, such as
        // a span, leaves no trace but its content.
        if (is_block_element(tag)) flush();
        return true;
    }
  }

  // --- one helper per kind of element ---

  bool enter_heading(int level) {
    // Text before the heading must be written first, or it would become part of it. The level
    // waits in heading_ for the next flush.
    flush();
    heading_ = level;
    return true;
  }

  bool enter_break() {
    // A table row has to stay on one line, so a break in it is only a space. Elsewhere a break
    // with nothing before it is dropped, and so is white space waiting in front of one.
    if (in_table_cell()) {
      pending_space_ = true;
    } else if (!inline_.empty()) {
      inline_ += kBreak;
      pending_space_ = false;
    }
    return false;
  }

  bool enter_rule() {
    // The rule must not touch the paragraph before it: "---" right under a line of text would turn
    // that text into a heading. write_block puts an empty line between them.
    flush();
    write_block("---");
    return false;
  }

  // Inside a pipe table's cell a <pre> is only its text.
  bool enter_preformatted(NodeId n) {
    if (in_table_cell()) return true;
    flush();
    write_code_block(preformatted_text(doc_, n), code_language(doc_, n));
    return false;
  }

  bool enter_code(NodeId n) {
    // Takes the text of the whole subtree, and the walk does not go inside, so marks within code
    // are not written as asterisks.
    append_code_span(doc_.text_content(n));
    return false;
  }

  bool enter_image(NodeId n) {
    append_image(n);
    return false;
  }

  bool enter_link(NodeId n) {
    open_link(n);
    return true;
  }

  bool enter_mark(NodeId n, std::string_view mark) {
    open_mark(n, mark);
    return true;
  }

  bool enter_quote(NodeId n) {
    // What came before the quote is written while the quote is not yet on the stack, so it gets no
    // "> ".
    flush();
    containers_.push_back(container(ContainerKind::Quote, n));
    return true;
  }

  bool enter_list(NodeId n, bool ordered) {
    flush();
    Container list = container(ContainerKind::List, n);
    list.ordered = ordered;
    // Read for any list, but only ordered ones use the number.
    if (auto start = doc_.attribute(n, "start")) list.next_number = parse_start(*start);
    containers_.push_back(std::move(list));
    return true;
  }

  bool enter_item(NodeId n) {
    flush();
    open_item(n);
    return true;
  }

  bool enter_table(NodeId n) {
    flush();
    // A table that is not simple gets no frame; its rows and cells then flush like ordinary
    // blocks, and a simple table nested in it is judged on its own.
    if (is_simple_table(doc_, n)) tables_.push_back(TableFrame{n, {}});
    return true;
  }

  bool enter_row(NodeId n) {
    if (in_simple_table(n))
      tables_.back().rows.emplace_back();
    else
      flush();
    return true;
  }

  bool enter_cell(NodeId n, bool header) {
    if (!in_simple_table(n)) {
      flush();
      return true;
    }
    TableFrame& table = tables_.back();
    // Keeps rows.back() valid for a cell that no row preceded.
    if (table.rows.empty()) table.rows.emplace_back();
    // One th anywhere in the first row is enough to make that row the header; th cells in later
    // rows are written as ordinary ones.
    if (table.rows.size() == 1 && header) table.header_row = true;
    begin_inline();
    return true;
  }

  void leave(NodeId n) {
    // A link or mark may have no frame left by now: open_link refuses some links, and a flush
    // inside the element closes all frames. Hence the test on the node before closing.
    if (!inline_frames_.empty() && inline_frames_.back().node == n) {
      close_inline_frame();
      return;
    }
    GumboTag tag = doc_.tag(n);
    if (heading_level(tag) != 0) {
      flush();
      return;
    }
    switch (tag) {
      case GUMBO_TAG_BLOCKQUOTE:
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
      case GUMBO_TAG_LI:
        // The last text of the container needs its prefix, so it is written before the pop.
        flush();
        if (!containers_.empty() && containers_.back().node == n) containers_.pop_back();
        return;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (in_simple_table(n)) {
          tables_.back().rows.back().push_back(end_inline());
          return;
        }
        flush();
        return;
      case GUMBO_TAG_TABLE:
        if (!tables_.empty() && tables_.back().node == n) {
          // The frame comes off the stack first, which makes flush work again for whatever follows
          // the table.
          TableFrame table = std::move(tables_.back());
          tables_.pop_back();
          write_table(table);
          return;
        }
        flush();
        return;
      default:
        if (is_block_element(tag)) flush();
        return;
    }
  }

  // --- inline content ---

  void append_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      if (html::is_html_space(text[i])) {
        while (i < text.size() && html::is_html_space(text[i])) ++i;
        // White space is only remembered, never written at once, so runs collapse and none starts
        // a paragraph, a line or a mark. For "a <b> b</b>" the first space goes before the mark
        // and the second is dropped, giving "a **b**".
        if (!inline_.empty() && inline_.back() != kBreak && inline_.size() != mark_end_)
          pending_space_ = true;
        continue;
      }
      std::size_t end = i;
      while (end < text.size() && !html::is_html_space(text[end])) ++end;
      put_space(text.substr(i, end - i));
      append_markdown_text(inline_, text.substr(i, end - i));
      i = end;
    }
  }

  // Before `next` (unknown when empty), which may be punctuation written against a description
  // just before it.
  void put_space(std::string_view next = {}) {
    // The sizes are equal only when nothing was written since the description. The next word then
    // gets a space even if the page had none, unless it is punctuation that belongs to the
    // description.
    if (inline_.size() == description_end_ && (next.empty() || joins_text_after(next)))
      pending_space_ = true;
    if (pending_space_) inline_ += ' ';
    pending_space_ = false;
  }

  void append_code_span(std::string text) {
    for (char& c : text)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    // Code of nothing but spaces would give a fence without content; it counts as white space
    // between words instead.
    if (text.find_first_not_of(' ') == std::string::npos) {
      if (!text.empty() && !inline_.empty()) pending_space_ = true;
      return;
    }
    put_space();
    // Two spans side by side would join their fences into one longer run.
    if (!inline_.empty() && inline_.back() == '`') inline_ += ' ';
    std::string fence(longest_backtick_run(text) + 1, '`');
    bool pad =
        text.front() == '`' || text.back() == '`' || text.front() == ' ' || text.back() == ' ';
    inline_ += fence;
    // A Markdown reader strips one space from each side of a code span. Padding both sides keeps
    // an edge backtick apart from the fence and preserves edge spaces: "`a" becomes "`` `a ``".
    if (pad) inline_ += ' ';
    inline_ += text;
    if (pad) inline_ += ' ';
    inline_ += fence;
  }

  // A reference made absolute against the base; nothing when there is no base or it does not
  // resolve.
  std::optional<std::string> resolved(std::string_view reference) const {
    if (!base_) return std::nullopt;
    auto url = Url::parse(browser_address(reference), &*base_);
    if (!url) return std::nullopt;
    return url->href();
  }

  // The web address an image is shown from: an http or https one as the page wrote it, a
  // relative one resolved against the base. Anything else (another scheme, a path of the disk
  // with nothing to resolve it against) shows no picture.
  std::optional<std::string> image_address(std::string_view src) const {
    // The check comes before any resolving, so a refused source is never completed against the
    // base.
    if (!is_allowed_destination(src, DestinationUse::Image)) return std::nullopt;
    if (is_web_address(browser_address(src))) return std::string(src);
    std::optional<std::string> absolute = resolved(src);
    if (!absolute || !is_web_address(*absolute)) return std::nullopt;
    return absolute;
  }

  void append_image(NodeId n) {
    const std::string alt = html::collapse_html_spaces(doc_.attribute_or_empty(n, "alt"));
    auto src = doc_.attribute(n, "src");
    const std::optional<std::string> address = src ? image_address(*src) : std::nullopt;
    if (!address) {
      // A picture that cannot be shown keeps its description, as text set apart from the words
      // beside it.
      if (alt.find_first_not_of(' ') == std::string::npos) return;
      if (joins_text_before(inline_)) pending_space_ = true;
      put_space();
      append_markdown_description(inline_, alt);
      // Lets put_space set the next word apart from the description.
      description_end_ = inline_.size();
      return;
    }
    put_space();
    inline_ += "![";
    append_markdown_text(inline_, alt);
    inline_ += "](";
    append_markdown_destination(inline_, *address);
    inline_ += ')';
    // Reached only for images really written, once per occurrence, so the list follows the order
    // of the Markdown.
    images_.push_back(browser_address(*address));
  }

  void open_mark(NodeId n, std::string_view mark) {
    // The waiting space has to go in before `start` is taken: it stays outside the mark, and
    // Markdown does not accept an opening mark followed by a space.
    put_space();
    inline_frames_.push_back(InlineFrame{n, inline_.size(), std::string(mark)});
    inline_ += mark;
    mark_end_ = inline_.size();
  }

  void open_link(NodeId n) {
    // Markdown has no links inside links. The text of a refused link is still walked and comes out
    // as plain text, or as part of the outer link.
    bool inside_link = std::any_of(inline_frames_.begin(), inline_frames_.end(),
                                   [](const InlineFrame& f) { return f.link; });
    auto href = doc_.attribute(n, "href");
    if (inside_link || !href || !is_allowed_destination(*href, DestinationUse::Link)) return;
    put_space();
    std::string close = "](";
    // A fragment stays within the page; other relative links go where the page's would.
    std::optional<std::string> absolute;
    if (!href->starts_with("#") && !is_web_address(browser_address(*href)))
      absolute = resolved(*href);
    // A relative reference that cannot be resolved is written as the page has it.
    append_markdown_destination(close, absolute ? *absolute : *href);
    close += ')';
    inline_frames_.push_back(InlineFrame{n, inline_.size(), std::move(close), true});
    inline_ += '[';
    mark_end_ = inline_.size();
  }

  void close_inline_frame() {
    InlineFrame frame = std::move(inline_frames_.back());
    inline_frames_.pop_back();
    // A mark opens with the same text that closes it, while a link opens with "[" alone. A "**"
    // opened at 2 has its content at 4, so a buffer of length 4 means an empty mark.
    const std::size_t open_length = frame.link ? 1 : frame.close.size();
    const std::size_t content = frame.start + open_length;
    if (inline_.size() <= content) {
      // Nothing inside: drop the opening mark and keep any space that came before.
      inline_.resize(frame.start);
      return;
    }
    while (!inline_.empty() && inline_.back() == kBreak) inline_.pop_back();
    // A space still pending is written after the closing mark, not before it: "<b>b </b>c" gives
    // "**b** c".
    inline_ += frame.close;
  }

  void begin_inline() {
    // Does nothing once a row is open, as in enter_cell. The clear then drops text that stood
    // between cells.
    flush();
    inline_.clear();
    pending_space_ = false;
    description_end_ = std::string::npos;
  }

  // Ends what the cell left open and returns its text on a single line, as a pipe table needs.
  std::string end_inline() {
    while (!inline_frames_.empty()) close_inline_frame();
    std::string text = std::move(inline_);
    inline_.clear();
    pending_space_ = false;
    description_end_ = std::string::npos;
    std::replace(text.begin(), text.end(), kBreak, ' ');
    return text;
  }

  // --- blocks ---

  static long parse_start(std::string_view text) {
    long value = 0;
    std::size_t digits = 0;
    for (char c : text) {
      // At most nine digits are read, the most a Markdown list number may have, so the value
      // cannot overflow. "7abc" gives 7; "-3" and an empty text give 1.
      if (c < '0' || c > '9' || ++digits > 9) break;
      value = value * 10 + (c - '0');
    }
    return digits == 0 ? 1 : value;
  }

  void open_item(NodeId n) {
    // Points into containers_, so it must not be used after the push_back below, which may move
    // the elements. An item outside a list gets "- ".
    Container* list = nullptr;
    if (!containers_.empty() && containers_.back().kind == ContainerKind::List)
      list = &containers_.back();
    Container item = container(ContainerKind::Item, n);
    // The number is used up when the item opens, even if the item turns out to write nothing.
    if (list != nullptr && list->ordered)
      item.marker = std::to_string(list->next_number++) + ". ";
    else
      item.marker = "- ";
    containers_.push_back(std::move(item));
  }

  // True from the first row to the end of the table, between cells too.
  bool in_table_cell() const { return !tables_.empty() && !tables_.back().rows.empty(); }

  // Whether `n` belongs to the innermost pipe table being collected.
  bool in_simple_table(NodeId n) const {
    // Only the nearest table above the node counts.
    if (tables_.empty()) return false;
    for (NodeId p = doc_.parent(n); p != kNoNode; p = doc_.parent(p))
      if (doc_.has_tag(p, GUMBO_TAG_TABLE)) return p == tables_.back().node;
    return false;
  }

  // The prefix of the next line: quote marks, and list markers or their indentation.
  std::string line_prefix(bool first_line) {
    // In a quote, an item marked "3. " starts with "> 3. " and continues with ">" and four spaces,
    // which keeps later lines inside the item. The call marks markers as written, so it must be
    // made exactly once per line.
    std::string prefix;
    for (Container& c : containers_) {
      if (c.kind == ContainerKind::Quote)
        prefix += "> ";
      else if (c.kind == ContainerKind::Item) {
        if (first_line && !c.marker_written) {
          prefix += c.marker;
          c.marker_written = true;
        } else
          prefix.append(c.marker.size(), ' ');
      }
    }
    return prefix;
  }

  // An empty line between blocks, except between the items of one list.
  void separate() {
    if (out_.empty()) return;
    // The innermost item has not written its marker yet, so the coming block is its first. After
    // another list block it follows directly, as in "- a" and "- b"; after a paragraph it gets the
    // empty line.
    bool item_start = !containers_.empty() && containers_.back().kind == ContainerKind::Item &&
                      !containers_.back().marker_written;
    if (item_start && last_block_in_list_) return;
    // Two paragraphs of one quote are parted by a line of ">", as a bare empty line would end the
    // quote. Quotes inside an item that has not started yet are left out.
    std::string blank;
    for (const Container& c : containers_)
      if (c.kind == ContainerKind::Quote)
        blank += ">";
      else if (c.kind == ContainerKind::Item && !c.marker_written)
        break;
    out_ += blank;
    out_ += '\n';
  }

  bool inside_list() const {
    return std::any_of(containers_.begin(), containers_.end(),
                       [](const Container& c) { return c.kind == ContainerKind::Item; });
  }

  void write_lines(std::string_view text, bool escape_starts) {
    // Must come before line_prefix, which sets the marker_written flags that separate looks at.
    separate();
    bool first = true;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      // Empty lines get the prefix as well, so a code block with blank lines stays within its
      // quote or item.
      std::string prefix = line_prefix(first);
      out_ += prefix;
      // Escaping starts after the prefix, or the markers just written would be taken for text.
      std::size_t line_start = out_.size();
      out_.append(text, start, end - start);
      if (escape_starts) escape_line_start(out_, line_start);
      out_ += '\n';
      first = false;
      if (end == text.size()) break;
      start = end + 1;
    }
    last_block_in_list_ = inside_list();
  }

  // For blocks that bring their own markup, such as fences, headings and tables, whose line starts
  // must stay unescaped.
  void write_block(std::string_view text) { write_lines(text, false); }

  void flush() {
    // Since nothing is cleared here, a paragraph inside a cell stays in the cell's text.
    if (!tables_.empty() && in_table_cell()) return;  // cells collect their own inline text
    while (!inline_frames_.empty()) close_inline_frame();
    std::string text = std::move(inline_);
    inline_.clear();
    pending_space_ = false;
    mark_end_ = std::string::npos;
    description_end_ = std::string::npos;
    // Taken and reset before the test for empty text, so an empty heading does not turn the next
    // paragraph into one.
    int level = heading_;
    heading_ = 0;
    while (!text.empty() && (text.back() == ' ' || text.back() == kBreak)) text.pop_back();
    if (text.empty()) return;
    if (level > 0) {
      // A "#" heading ends with its line, so breaks in it become spaces.
      std::replace(text.begin(), text.end(), kBreak, ' ');
      write_block(std::string(level, '#') + " " + text);
      return;
    }
    // Hard breaks: a backslash at the end of the line.
    std::string lines;
    for (char c : text) {
      if (c == kBreak)
        lines += "\\\n";
      else
        lines += c;
    }
    // Each line after a hard break is a line start of its own and needs escaping too.
    write_lines(lines, true);
  }

  void write_code_block(const std::string& code, const std::string& language) {
    if (code.empty()) return;
    // At least three backticks, and four when the code itself contains a run of three.
    std::string fence(std::max<std::size_t>(3, longest_backtick_run(code) + 1), '`');
    write_block(fence + language + "\n" + code + "\n" + fence);
  }

  void write_table(const TableFrame& table) {
    // The widest row sets the number of columns, and shorter rows are filled with empty cells. A
    // header of a and b over a row of 1 gives "| a | b |", "| --- | --- |" and "| 1 |  |".
    std::size_t columns = 0;
    for (const auto& row : table.rows) columns = std::max(columns, row.size());
    if (columns == 0) return;
    auto row_text = [&](const std::vector<std::string>& row) {
      std::string line = "|";
      for (std::size_t i = 0; i < columns; ++i) {
        line += ' ';
        line += i < row.size() ? row[i] : std::string();
        line += " |";
      }
      return line;
    };
    std::string text;
    std::size_t first_body = 0;
    if (table.header_row) {
      text += row_text(table.rows[0]);
      first_body = 1;
    } else {
      // A pipe table cannot do without a header, so one of empty cells stands in and the first row
      // stays in the body.
      text += row_text({});
    }
    text += "\n|";
    for (std::size_t i = 0; i < columns; ++i) text += " --- |";
    for (std::size_t r = first_body; r < table.rows.size(); ++r) {
      text += '\n';
      text += row_text(table.rows[r]);
    }
    write_block(text);
  }

  const Document& doc_;
  std::optional<Url> base_;  // what relative references resolve against
  std::string out_;
  // The paragraph, heading or cell being collected, already in Markdown.
  std::string inline_;
  // White space was seen but not yet written; put_space writes it once something follows.
  bool pending_space_ = false;
  std::size_t mark_end_ = std::string::npos;         // right after the last opening mark
  std::size_t description_end_ = std::string::npos;  // right after a picture's description
  int heading_ = 0;
  // Whether the block written last stood in an item; separate uses it to keep lists tight.
  bool last_block_in_list_ = false;
  std::vector<Container> containers_;
  std::vector<InlineFrame> inline_frames_;
  std::vector<TableFrame> tables_;
  std::vector<std::string> images_;  // the http and https images written, as the page gave them
};

}  // namespace

// Without a base, relative links stay as written and relative images shrink to their descriptions,
// so references should be absolute beforehand.
MarkdownWithImages dom_to_markdown(const html::Document& doc, html::NodeId scope) {
  return Converter(doc, std::nullopt).run(scope);
}

Result<MarkdownWithImages> html_to_markdown(std::string_view html, std::string_view base_url) {
  html::Document doc = html::Document::parse(html);
  NodeId body = doc.body();
  std::optional<Url> base;
  // A base that is not a web address is ignored, with the same effect as having none.
  if (auto parsed = Url::parse(base_url); parsed && is_web_address(parsed->href()))
    base = std::move(*parsed);
  return Converter(doc, std::move(base)).run(body == kNoNode ? doc.root() : body);
}

}  // namespace doroze::feeds
