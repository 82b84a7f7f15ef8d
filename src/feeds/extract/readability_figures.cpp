/*
 * Measures subtrees and class names so that other passes can tell content from clutter. Text nodes
 * yield the basic figures, which are folded into their parent together with what the child's own
 * tag contributes, so ratios such as link density come from one bottom-up walk. Class and id are
 * matched in lower case against words that speak for or against a block. The remaining helpers
 * answer questions about the tree's structure or list nodes by tag.
 */
#include "feeds/extract/readability_figures.hpp"

#include "feeds/extract/video_frames.hpp"
#include "feeds/html/elements.hpp"
#include "feeds/html/spaces.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds::readability {
namespace {

constexpr std::string_view kPositive[] = {"article", "body", "content", "entry",      "hentry",
                                          "h-entry", "main", "page",    "pagination", "post",
                                          "text",    "blog", "story"};
constexpr std::string_view kNegative[] = {
    "-ad-",  "hidden",   "banner",  "combx",      "comment",  "com-",     "contact", "footer",
    "gdpr",  "masthead", "media",   "meta",       "outbrain", "promo",    "related", "scroll",
    "share", "shoutbox", "sidebar", "skyscraper", "sponsor",  "shopping", "tags",    "widget"};

// "hid" counts only as a word of its own.
bool has_hid_word(std::string_view lowered) {
  for (std::size_t at = lowered.find("hid"); at != std::string_view::npos;
       at = lowered.find("hid", at + 1)) {
    bool start = at == 0 || lowered[at - 1] == ' ';
    bool end = at + 3 == lowered.size() || lowered[at + 3] == ' ';
    if (start && end) return true;
  }
  return false;
}

bool is_negative(std::string_view lowered) {
  return contains_any(lowered, kNegative) || has_hid_word(lowered);
}

bool is_textish(GumboTag tag) {
  return tag == GUMBO_TAG_SPAN || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_TD ||
         html::is_paragraph_breaking_block(tag);
}

}  // namespace

// A word ends at anything but a lower-case letter, a digit or a non-ASCII byte: "post-share" and
// "share_bar" match, "shareholder" does not. "sharedaddy" needs its own entry because the "d"
// after "share" is no edge. The text must already be in lower case, as match_string returns it.
bool is_share_block(std::string_view lowered) {
  auto word_char = [](char c) {
    return is_ascii_lower(c) || is_ascii_digit(c) || static_cast<unsigned char>(c) >= 0x80;
  };
  for (std::string_view w : {std::string_view("sharedaddy"), std::string_view("share")}) {
    for (std::size_t at = lowered.find(w); at != std::string_view::npos;
         at = lowered.find(w, at + 1)) {
      bool start = at == 0 || !word_char(lowered[at - 1]);
      std::size_t after = at + w.size();
      bool end = after == lowered.size() || !word_char(lowered[after]);
      if (start && end) return true;
    }
  }
  return false;
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return html::is_html_space(c); });
}

// A run of white space counts as one and a UTF-8 sequence by its lead byte, so "é", two spaces and
// "b" give 3. White space alone still gives 1, which is why visible_text is kept separately.
float visible_length(std::string_view text) {
  float length = 0;
  bool in_space = false;
  for (char c : text) {
    if (html::is_html_space(c)) {
      if (!in_space) ++length;
      in_space = true;
      continue;
    }
    in_space = false;
    if (!is_utf8_continuation(c)) ++length;
  }
  return length;
}

unsigned count_commas(std::string_view text) {
  unsigned commas = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Each lead byte is tried once: the two-byte Arabic comma, then the three-byte ones (the
    // fullwidth comma of Chinese and Japanese text among them).
    if (c == ',')
      ++commas;
    else if (c == 0xD8) {
      if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x8C) ++commas;
    } else if (c == 0xEF || c == 0xE2) {
      if (i + 2 >= text.size()) continue;
      std::string_view three = text.substr(i, 3);
      if (three == "\uFE50" || three == "\uFE10" || three == "\uFE11" || three == "\u2E41" ||
          three == "\u2E34" || three == "\u2E32" || three == "\uFF0C")
        ++commas;
    }
  }
  return commas;
}

// Here s covers what lies inside the child, and the child's own tag is added on top. For link,
// heading, textish and list, a matching child contributes its whole text in place of the inner
// figure, so nested matches are not counted twice and these figures stay within text. A link of 40
// characters adds 40, or 12 when it points to a fragment.
void Stats::add_child(const Document& doc, NodeId child, const Stats& s) {
  text += s.text;
  commas += s.commas;
  paragraphs += s.paragraphs;
  images += s.images;
  items += s.items;
  inputs += s.inputs;
  embeds += s.embeds;
  videos += s.videos;
  visible_text = visible_text || s.visible_text;
  block_inside = block_inside || s.block_inside;
  if (!doc.is_element(child)) {
    return;
  }
  GumboTag tag = doc.tag(child);
  link += tag == GUMBO_TAG_A
              ? s.text * (doc.attribute_or_empty(child, "href").starts_with("#") ? 0.3f : 1.0f)
              : s.link;
  heading += html::is_heading(tag) ? s.text : s.heading;
  textish += is_textish(tag) ? s.text : s.textish;
  list += tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL ? s.text : s.list;
  paragraphs += tag == GUMBO_TAG_P;
  images += tag == GUMBO_TAG_IMG;
  items += tag == GUMBO_TAG_LI;
  inputs += tag == GUMBO_TAG_INPUT;
  embeds += tag == GUMBO_TAG_OBJECT || tag == GUMBO_TAG_EMBED || tag == GUMBO_TAG_IFRAME;
  videos += embedded_video(doc, child).has_value();
  block_inside = block_inside || html::is_paragraph_breaking_block(tag);
}

Stats text_stats(std::string_view text) {
  Stats s;
  s.text = visible_length(text);
  s.commas = count_commas(text);
  s.visible_text = !is_blank(text);
  return s;
}

void sum_stats(Document& doc, NodeId scope, std::vector<Stats>& stats) {
  sum_stats(doc, scope, stats, [](NodeId, const Stats&) { return false; });
}

// The result is a snapshot in document order, without scope itself, so callers can detach or
// replace nodes while going through it.
std::vector<NodeId> elements_with_tag(const Document& doc, NodeId scope,
                                      std::initializer_list<GumboTag> tags) {
  std::vector<NodeId> found;
  for (NodeId n = doc.first_child(scope); n != kNoNode; n = doc.next_in(n, scope))
    if (doc.is_element(n) && std::find(tags.begin(), tags.end(), doc.tag(n)) != tags.end())
      found.push_back(n);
  return found;
}

bool has_ancestor_tag(const Document& doc, NodeId n, GumboTag tag, int max_depth) {
  int depth = 0;
  for (NodeId p = doc.parent(n); p != kNoNode; p = doc.parent(p)) {
    // A max_depth of 0 or less means no limit; 3 looks at the parent and the two ancestors above
    // it.
    if (max_depth > 0 && depth++ >= max_depth) return false;
    if (doc.has_tag(p, tag)) return true;
  }
  return false;
}

std::string match_string(const Document& doc, NodeId n) {
  std::string s(doc.attribute_or_empty(n, "class"));
  // The space keeps the end of the class from running into the start of the id and forming a false
  // word.
  s += ' ';
  s += doc.attribute_or_empty(n, "id");
  return ascii_lower(s);
}

// Class and id count separately, giving -50 to 50. A value that matches both lists cancels out, as
// "sidebar-content" does at 0. Without weigh_classes the result is 0, so tests for a negative
// weight do not fire.
float class_weight(const Document& doc, NodeId n, const Flags& flags) {
  if (!flags.weigh_classes) return 0;
  float weight = 0;
  for (std::string_view name : {"class", "id"}) {
    std::string value = ascii_lower(doc.attribute_or_empty(n, name));
    if (value.empty()) continue;
    if (is_negative(value)) weight -= 25;
    if (contains_any(value, kPositive)) weight += 25;
  }
  return weight;
}

// Nodes that are neither text nor element, such as comments, count as not phrasing.
bool is_phrasing(const Document& doc, NodeId n) {
  if (doc.is_text(n)) return true;
  if (!doc.is_element(n)) return false;
  GumboTag tag = doc.tag(n);
  if (html::is_phrasing_element(tag)) return true;
  if (tag != GUMBO_TAG_A && tag != GUMBO_TAG_DEL && tag != GUMBO_TAG_INS) return false;
  // a, del and ins are phrasing when everything inside is.
  for (NodeId d = doc.first_child(n); d != kNoNode; d = doc.next_in(d, n)) {
    if (!doc.is_element(d)) continue;
    GumboTag t = doc.tag(d);
    if (!html::is_phrasing_element(t) && t != GUMBO_TAG_A && t != GUMBO_TAG_DEL &&
        t != GUMBO_TAG_INS)
      return false;
  }
  return true;
}

bool is_whitespace_node(const Document& doc, NodeId n) {
  return (doc.is_text(n) && is_blank(doc.text(n))) || doc.has_tag(n, GUMBO_TAG_BR);
}

}  // namespace doroze::feeds::readability
