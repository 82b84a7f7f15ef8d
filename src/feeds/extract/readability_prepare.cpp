/*
 * Turns a parsed page into one the article search can walk, and supplies the title and the word
 * comparison by which a repeated heading is recognised. prepare_page edits the tree in place and
 * its steps depend on their order: images are resolved before the noscript elements go, and
 * comments are gone before runs of br are looked for. article_title and text_similarity leave the
 * document as it is. Loops that detach or rename nodes run over lists gathered beforehand, or
 * fetch the next node first, so a change does not break the iteration.
 */
#include "feeds/extract/readability_prepare.hpp"

#include "feeds/extract/lazy_images.hpp"
#include "feeds/extract/page_text.hpp"
#include "feeds/html/elements.hpp"
#include "feeds/html/spaces.hpp"
#include "support/ascii.hpp"

namespace doroze::feeds::readability {
namespace {

// Bytes other than ASCII letters, digits and the underscore split words, so "Don't stop" gives
// don, t and stop. Text with none of those characters gives no tokens.
std::vector<std::string> word_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : text) {
    if (is_ascii_alnum(c) || c == '_')
      current += ascii_lower(c);
    else if (!current.empty())
      tokens.push_back(std::move(current)), current.clear();
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

// The length the tokens would have joined by single spaces: "ab" and "cde" give 3 + 4 - 1 = 6.
std::size_t joined_length(const std::vector<std::string>& tokens) {
  std::size_t length = 0;
  for (const auto& t : tokens) length += t.size() + 1;
  return length == 0 ? 0 : length - 1;
}

}  // namespace

// Not symmetric: what counts is the share of `b`, by length, whose words occur in `a`. With "The
// big story" as `a` and "Big story today" as `b`, today is missing, so the result is 1 - 5/15,
// about 0.67.
double text_similarity(std::string_view a, std::string_view b) {
  auto tokens_a = word_tokens(a);
  auto tokens_b = word_tokens(b);
  // Also keeps the division below from having a zero divisor.
  if (tokens_a.empty() || tokens_b.empty()) return 0;
  std::vector<std::string> unique_b;
  for (const auto& t : tokens_b)
    if (std::find(tokens_a.begin(), tokens_a.end(), t) == tokens_a.end()) unique_b.push_back(t);
  return 1.0 - static_cast<double>(joined_length(unique_b)) / joined_length(tokens_b);
}

namespace {

std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (char c : text) {
    if (html::is_html_space(c))
      in_word = false;
    else if (!in_word)
      ++words, in_word = true;
  }
  return words;
}

}  // namespace

std::string article_title(const Document& doc) {
  const std::string original = html_title(doc).value_or("");
  if (original.empty()) return {};
  std::string title = original;
  static constexpr std::string_view kSeparators[] = {" | ",  " - ", " – ", " — ",
                                                     " \\ ", " / ", " > ", " » "};
  // The leftmost and the rightmost separator of all kinds together: in "A - B | C" first is the
  // dash and last is the bar.
  std::size_t first = std::string::npos, last = std::string::npos, last_size = 0, first_size = 0;
  for (std::string_view sep : kSeparators) {
    std::size_t f = original.find(sep), l = original.rfind(sep);
    if (f != std::string::npos && (first == std::string::npos || f < first))
      first = f, first_size = sep.size();
    if (l != std::string::npos && (last == std::string::npos || l > last))
      last = l, last_size = sep.size();
  }
  if (last != std::string::npos) {
    title = original.substr(0, last);
    // Too little stands before the last separator, so the site name probably comes first: "News |
    // How to bake bread" gives "How to bake bread".
    if (word_count(title) < 3) title = original.substr(first + first_size);
    (void)last_size;
  } else if (std::size_t colon = original.find(": "); colon != std::string::npos) {
    // The text after the last colon is tried first, then the text after the first one; more than
    // five words before the first colon bring the whole title back.
    title = original.substr(original.rfind(": ") + 2);
    if (word_count(title) < 3)
      title = original.substr(colon + 2);
    else if (word_count(original.substr(0, colon)) > 5)
      title = original;
  } else if (original.size() > 150 || original.size() < 15) {
    // A title of unusual byte length gives way to the page's h1, provided there is exactly one.
    auto h1s = elements_with_tag(doc, doc.root(), {GUMBO_TAG_H1});
    if (h1s.size() == 1) title = html::collapse_html_spaces(doc.text_content(h1s[0]));
  }
  // Without a separator, a result of four words or fewer is dropped for the full title. After a
  // cut at a separator a short result stays.
  if (word_count(title) <= 4 && last == std::string::npos) title = original;
  return title;
}

namespace {

// Runs of two or more <br> end a paragraph: what follows them becomes a <p>.
void replace_break_runs(Document& doc) {
  auto next_element_skipping_space = [&](NodeId n) {
    n = doc.next_sibling(n);
    while (n != kNoNode && doc.is_text(n) && is_blank(doc.text(n))) n = doc.next_sibling(n);
    return n;
  };
  auto is_phrasing_node = [&](NodeId n) {
    return doc.is_text(n) || (doc.is_element(n) && html::is_phrasing_element(doc.tag(n)));
  };
  for (NodeId br : elements_with_tag(doc, doc.root(), {GUMBO_TAG_BR})) {
    // An earlier run has already removed this br; the list was made before the changes.
    if (doc.parent(br) == kNoNode) continue;
    bool replaced = false;
    for (NodeId next = next_element_skipping_space(br);
         next != kNoNode && doc.has_tag(next, GUMBO_TAG_BR);
         next = next_element_skipping_space(br)) {
      replaced = true;
      doc.detach(next);
    }
    if (!replaced) continue;
    NodeId p = doc.create_element(GUMBO_TAG_P);
    doc.replace(br, p);
    // Siblings move into the paragraph until a block or the next run of br; that run is left for
    // its own turn in the outer loop.
    for (NodeId next = doc.next_sibling(p); next != kNoNode; next = doc.next_sibling(p)) {
      if (doc.has_tag(next, GUMBO_TAG_BR)) {
        NodeId after = next_element_skipping_space(next);
        if (after != kNoNode && doc.has_tag(after, GUMBO_TAG_BR)) break;
      }
      if (!is_phrasing_node(next)) break;
      doc.append_child(p, next);
    }
    while (doc.last_child(p) != kNoNode && doc.is_text(doc.last_child(p)) &&
           is_blank(doc.text(doc.last_child(p))))
      doc.detach(doc.last_child(p));
    // A p cannot hold another p in HTML, so the outer one becomes a div.
    if (doc.has_tag(doc.parent(p), GUMBO_TAG_P)) doc.rename(doc.parent(p), GUMBO_TAG_DIV);
  }
}

// "Skip to content" and its kin: links within the page for keyboards and screen readers.
bool is_skip_link(const Document& doc, NodeId a) {
  if (!doc.attribute_or_empty(a, "href").starts_with("#")) return false;
  const std::string text = ascii_lower(html::collapse_html_spaces(doc.text_content(a)));
  for (std::string_view start : {"skip to", "skip navigation", "skip main navigation",
                                 "skip to main content", "jump to content", "jump to main"})
    if (text.starts_with(start)) return true;
  return ascii_lower(doc.attribute_or_empty(a, "class")).find("skip-link") != std::string::npos;
}
}  // namespace

void prepare_page(Document& doc) {
  // Images shown by script get their real sources while their noscript copies are still there.
  resolve_lazy_images(doc);
  for (NodeId n :
       elements_with_tag(doc, doc.root(), {GUMBO_TAG_SCRIPT, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_STYLE}))
    doc.detach(n);
  for (NodeId a : elements_with_tag(doc, doc.root(), {GUMBO_TAG_A}))
    if (is_skip_link(doc, a)) doc.detach(a);
  // Comments hold nothing a reader sees.
  for (NodeId n = doc.root(); n != kNoNode;) {
    NodeId next = doc.next_in(n, doc.root());
    if (doc.kind(n) == html::NodeKind::Comment) {
      // Taken before the detach, since a detached node no longer leads on through the page.
      next = doc.next_after(n, doc.root());
      doc.detach(n);
    }
    n = next;
  }
  // Has to follow the removal of comments: one standing between two br would hide the run, as only
  // blank text is skipped there.
  replace_break_runs(doc);
  for (NodeId font : elements_with_tag(doc, doc.root(), {GUMBO_TAG_FONT}))
    doc.rename(font, GUMBO_TAG_SPAN);
}

}  // namespace doroze::feeds::readability
