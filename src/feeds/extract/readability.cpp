#include "feeds/extract/readability.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

#include "feeds/extract/lazy_images.hpp"
#include "feeds/extract/markdown_text.hpp"
#include "feeds/extract/video_frames.hpp"
#include "feeds/html/elements.hpp"
#include "feeds/html/spaces.hpp"
#include "feeds/url/url.hpp"
#include "support/ascii.hpp"

namespace doroze::feeds {
namespace {

using html::Document;
using html::kNoNode;
using html::NodeId;

// --- words that mark a block by its class and id ---------------------------------------------

constexpr std::string_view kUnlikely[] = {
    "-ad-",       "ai2html", "banner",    "breadcrumbs",  "combx",    "comment",  "community",
    "cover-wrap", "disqus",  "extra",     "footer",       "gdpr",     "header",   "legends",
    "menu",       "related", "remark",    "replies",      "rss",      "shoutbox", "sidebar",
    "skyscraper", "social",  "sponsor",   "supplemental", "ad-break", "agegate",  "pagination",
    "pager",      "popup",   "yom-remote"};
constexpr std::string_view kMaybeContent[] = {"and",     "article", "body",    "column",
                                              "content", "main",    "mathjax", "shadow"};
constexpr std::string_view kPositive[] = {"article", "body", "content", "entry",      "hentry",
                                          "h-entry", "main", "page",    "pagination", "post",
                                          "text",    "blog", "story"};
constexpr std::string_view kNegative[] = {
    "-ad-",  "hidden",   "banner",  "combx",      "comment",  "com-",     "contact", "footer",
    "gdpr",  "masthead", "media",   "meta",       "outbrain", "promo",    "related", "scroll",
    "share", "shoutbox", "sidebar", "skyscraper", "sponsor",  "shopping", "tags",    "widget"};
constexpr std::string_view kByline[] = {"byline", "author", "dateline", "writtenby", "p-author"};
constexpr std::string_view kUnlikelyRoles[] = {
    "menu", "menubar", "complementary", "navigation", "alert", "alertdialog", "dialog"};

template <std::size_t N>
bool contains_any(std::string_view lowered, const std::string_view (&words)[N]) {
  for (std::string_view w : words)
    if (lowered.find(w) != std::string_view::npos) return true;
  return false;
}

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

// "share" and "sharedaddy" as whole words (underscores count as separators).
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

bool is_textish(GumboTag tag) {
  return tag == GUMBO_TAG_SPAN || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_TD ||
         html::is_paragraph_breaking_block(tag);
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return html::is_html_space(c); });
}

// Characters of a text, counting each run of white space as one, as a reader sees them.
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
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++length;
  }
  return length;
}

// Commas of the scripts that use them: , ، ﹐ ︐ ︑ ⹁ ⸴ ⸲ ，
unsigned count_commas(std::string_view text) {
  unsigned commas = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ',')
      ++commas;
    else if (c >= 0xD0 && i + 1 < text.size()) {
      if (c == 0xD8 && static_cast<unsigned char>(text[i + 1]) == 0x8C) ++commas;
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

// Figures of a subtree, summed bottom-up.
struct Stats {
  float text = 0;     // visible characters
  float link = 0;     // visible characters inside links (fragment links count 0.3)
  float heading = 0;  // inside h1 to h6
  float textish = 0;  // inside span, li, td and block elements
  float list = 0;     // inside ul and ol
  unsigned commas = 0, paragraphs = 0, images = 0, items = 0, inputs = 0, embeds = 0;
  unsigned videos = 0;  // embedded video players, which an article keeps
  bool visible_text = false;
  bool block_inside = false;  // a descendant that keeps a div from being a paragraph

  void add_child(const Document& doc, NodeId child, const Stats& s) {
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

  float link_density() const { return text > 0 ? link / text : 0; }
};

// Sums the figures of every node below `scope` (scope included), and, when `decide` is given,
// asks it about each element once the element's own figures are complete; an element it
// answers true for is removed and counts for nothing. Children come before their parents and
// later siblings before earlier ones, so a removal is seen by every ancestor.
template <class Decide>
void sum_stats(Document& doc, NodeId scope, std::vector<Stats>& stats, Decide&& decide) {
  std::vector<NodeId> order;
  for (NodeId n = scope; n != kNoNode; n = doc.next_in(n, scope)) order.push_back(n);
  stats.assign(doc.node_count(), Stats{});
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    NodeId n = *it;
    Stats& s = stats[n];
    if (doc.is_text(n)) {
      const std::string& text = doc.text(n);
      s.text = visible_length(text);
      s.commas = count_commas(text);
      s.visible_text = !is_blank(text);
    }
    if (n != scope && doc.is_element(n) && decide(n, s)) {
      doc.detach(n);
      continue;
    }
    if (n != scope && doc.parent(n) != kNoNode) stats[doc.parent(n)].add_child(doc, n, s);
  }
}

void sum_stats(Document& doc, NodeId scope, std::vector<Stats>& stats) {
  sum_stats(doc, scope, stats, [](NodeId, const Stats&) { return false; });
}

// The nodes of `scope` with one of the given tags, in document order.
std::vector<NodeId> elements_with_tag(const Document& doc, NodeId scope,
                                      std::initializer_list<GumboTag> tags) {
  std::vector<NodeId> found;
  for (NodeId n = doc.first_child(scope); n != kNoNode; n = doc.next_in(n, scope))
    if (doc.is_element(n) && std::find(tags.begin(), tags.end(), doc.tag(n)) != tags.end())
      found.push_back(n);
  return found;
}

bool has_ancestor_tag(const Document& doc, NodeId n, GumboTag tag, int max_depth = 3) {
  int depth = 0;
  for (NodeId p = doc.parent(n); p != kNoNode; p = doc.parent(p)) {
    if (max_depth > 0 && depth++ >= max_depth) return false;
    if (doc.has_tag(p, tag)) return true;
  }
  return false;
}

// --- the title, for dropping a heading that repeats it ---------------------------------------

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

std::size_t joined_length(const std::vector<std::string>& tokens) {
  std::size_t length = 0;
  for (const auto& t : tokens) length += t.size() + 1;
  return length == 0 ? 0 : length - 1;
}

// How much of `b` is made of words that also occur in `a`, from 0 to 1.
double text_similarity(std::string_view a, std::string_view b) {
  auto tokens_a = word_tokens(a);
  auto tokens_b = word_tokens(b);
  if (tokens_a.empty() || tokens_b.empty()) return 0;
  std::vector<std::string> unique_b;
  for (const auto& t : tokens_b)
    if (std::find(tokens_a.begin(), tokens_a.end(), t) == tokens_a.end()) unique_b.push_back(t);
  return 1.0 - static_cast<double>(joined_length(unique_b)) / joined_length(tokens_b);
}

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

// The page's title without the site name that pages add after a separator.
std::string article_title(const Document& doc) {
  NodeId title_node = kNoNode;
  for (NodeId n = doc.root(); n != kNoNode; n = doc.next_in(n, doc.root()))
    if (doc.has_tag(n, GUMBO_TAG_TITLE)) {
      title_node = n;
      break;
    }
  if (title_node == kNoNode) return {};
  const std::string original = html::collapse_html_spaces(doc.text_content(title_node));
  std::string title = original;
  static constexpr std::string_view kSeparators[] = {" | ",  " - ", " – ", " — ",
                                                     " \\ ", " / ", " > ", " » "};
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
    if (word_count(title) < 3) title = original.substr(first + first_size);
    (void)last_size;
  } else if (std::size_t colon = original.find(": "); colon != std::string::npos) {
    title = original.substr(original.rfind(": ") + 2);
    if (word_count(title) < 3)
      title = original.substr(colon + 2);
    else if (word_count(original.substr(0, colon)) > 5)
      title = original;
  } else if (original.size() > 150 || original.size() < 15) {
    auto h1s = elements_with_tag(doc, doc.root(), {GUMBO_TAG_H1});
    if (h1s.size() == 1) title = html::collapse_html_spaces(doc.text_content(h1s[0]));
  }
  if (word_count(title) <= 4 && last == std::string::npos) title = original;
  return title;
}

// --- the extraction ---------------------------------------------------------------------------

struct Flags {
  bool strip_unlikely = true;
  bool weigh_classes = true;
  bool clean_conditionally = true;
};

constexpr float kCharThreshold = 500;
constexpr std::size_t kTopCandidates = 5;

class Extraction {
 public:
  Extraction(Document doc, Flags flags, const std::string& title)
      : doc_(std::move(doc)), flags_(flags), title_(title) {}

  // The article's div and its visible length, or kNoNode.
  std::pair<NodeId, float> run() {
    NodeId body = doc_.body();
    if (body == kNoNode) return {kNoNode, 0};
    const LeadFigure lead = take_lead_figure(body);
    std::vector<NodeId> to_score = walk(body);
    NodeId top = choose_top_candidate(body, to_score);
    if (top == kNoNode) return {kNoNode, 0};
    NodeId article = join_siblings(top);
    restore_lead_figure(article, lead);
    prepare(article);
    std::vector<Stats> stats;
    sum_stats(doc_, article, stats);
    return {article, stats[article].visible_text ? stats[article].text : 0};
  }

  Document& doc() { return doc_; }

 private:
  // -- the lead figure --

  // The picture an article opens with (a <figure> with an image, and its caption) often stands
  // apart from the text, in the article's header, where the search for the text does not look.
  // It is the last figure between the page's first h1 and the article's first real paragraph;
  // one beside that paragraph is left where it is, one elsewhere is taken out and put back at
  // the head of the article, when the article holds that paragraph.
  struct LeadFigure {
    NodeId figure = kNoNode;
    NodeId paragraph = kNoNode;
  };

  bool holds_image(NodeId n) const {
    for (NodeId d = doc_.first_child(n); d != kNoNode; d = doc_.next_in(d, n))
      if (doc_.has_tag(d, GUMBO_TAG_IMG)) return true;
    return false;
  }

  LeadFigure take_lead_figure(NodeId body) {
    NodeId figure = kNoNode;
    for (NodeId n = doc_.first_child(body); n != kNoNode;) {
      if (!doc_.is_element(n)) {
        n = doc_.next_in(n, body);
        continue;
      }
      const GumboTag tag = doc_.tag(n);
      if (tag == GUMBO_TAG_H1) figure = kNoNode;
      if (tag == GUMBO_TAG_FIGURE && holds_image(n)) {
        figure = n;
        n = doc_.next_after(n, body);
        continue;
      }
      if (tag == GUMBO_TAG_P) {
        if (visible_length(doc_.text_content(n)) < 80) {
          n = doc_.next_after(n, body);
          continue;
        }
        if (figure == kNoNode || doc_.parent(figure) == doc_.parent(n)) return {};
        doc_.detach(figure);
        return {figure, n};
      }
      n = doc_.next_in(n, body);
    }
    return {};
  }

  void restore_lead_figure(NodeId article, const LeadFigure& lead) {
    if (lead.figure == kNoNode || !doc_.contains(article, lead.paragraph)) return;
    NodeId block = lead.paragraph;
    while (doc_.parent(block) != article) block = doc_.parent(block);
    doc_.insert_before(block, lead.figure);
  }

  // -- the walk over the page: drop the unlikely, collect what to score --

  std::string match_string(NodeId n) const {
    std::string s(doc_.attribute_or_empty(n, "class"));
    s += ' ';
    s += doc_.attribute_or_empty(n, "id");
    return ascii_lower(s);
  }

  bool is_probably_visible(NodeId n) const {
    std::string style = ascii_lower(doc_.attribute_or_empty(n, "style"));
    std::erase_if(style, [](char c) { return html::is_html_space(c); });
    if (style.find("display:none") != std::string::npos) return false;
    if (style.find("visibility:hidden") != std::string::npos) return false;
    if (doc_.attribute(n, "hidden")) return false;
    if (doc_.attribute_or_empty(n, "aria-hidden") == "true" &&
        doc_.attribute_or_empty(n, "class").find("fallback-image") == std::string_view::npos)
      return false;
    return true;
  }

  bool is_byline(NodeId n, std::string_view matched, const Stats& s) const {
    bool marked = doc_.attribute_or_empty(n, "rel") == "author" ||
                  doc_.attribute_or_empty(n, "itemprop").find("author") != std::string_view::npos ||
                  contains_any(matched, kByline);
    return marked && s.visible_text && s.text < 100;
  }

  bool is_without_content(NodeId n, const Stats& s) const {
    if (s.visible_text) return false;
    for (NodeId c = doc_.first_element_child(n); c != kNoNode; c = doc_.next_element_sibling(c))
      if (!doc_.has_tag(c, GUMBO_TAG_BR) && !doc_.has_tag(c, GUMBO_TAG_HR)) return false;
    return true;
  }

  bool is_whitespace_node(NodeId n) const {
    return (doc_.is_text(n) && is_blank(doc_.text(n))) || doc_.has_tag(n, GUMBO_TAG_BR);
  }

  bool is_phrasing(NodeId n) const {
    if (doc_.is_text(n)) return true;
    if (!doc_.is_element(n)) return false;
    GumboTag tag = doc_.tag(n);
    if (html::is_phrasing_element(tag)) return true;
    if (tag != GUMBO_TAG_A && tag != GUMBO_TAG_DEL && tag != GUMBO_TAG_INS) return false;
    // a, del and ins are phrasing when everything inside is.
    for (NodeId d = doc_.first_child(n); d != kNoNode; d = doc_.next_in(d, n)) {
      if (!doc_.is_element(d)) continue;
      GumboTag t = doc_.tag(d);
      if (!html::is_phrasing_element(t) && t != GUMBO_TAG_A && t != GUMBO_TAG_DEL &&
          t != GUMBO_TAG_INS)
        return false;
    }
    return true;
  }

  // Removes `n` and answers the node that follows it in document order.
  NodeId remove_and_next(NodeId n, NodeId scope) {
    NodeId next = doc_.next_after(n, scope);
    doc_.detach(n);
    return next;
  }

  // A div's runs of text and inline elements become paragraphs; true when one was made.
  bool wrap_phrasing_runs(NodeId div) {
    bool made = false;
    NodeId p = kNoNode;
    for (NodeId child = doc_.first_child(div); child != kNoNode;) {
      NodeId next = doc_.next_sibling(child);
      if (is_phrasing(child)) {
        if (p != kNoNode)
          doc_.append_child(p, child);
        else if (!is_whitespace_node(child)) {
          p = doc_.create_element(GUMBO_TAG_P);
          made = true;
          doc_.replace(child, p);
          doc_.append_child(p, child);
        }
      } else if (p != kNoNode) {
        while (doc_.last_child(p) != kNoNode && is_whitespace_node(doc_.last_child(p)))
          doc_.detach(doc_.last_child(p));
        p = kNoNode;
      }
      child = next;
    }
    return made;
  }

  bool has_single_child_p(NodeId n) const {
    NodeId only = kNoNode;
    for (NodeId c = doc_.first_child(n); c != kNoNode; c = doc_.next_sibling(c)) {
      if (doc_.is_text(c) && !is_blank(doc_.text(c))) return false;
      if (!doc_.is_element(c)) continue;
      if (only != kNoNode) return false;
      only = c;
    }
    return only != kNoNode && doc_.has_tag(only, GUMBO_TAG_P);
  }

  std::vector<NodeId> walk(NodeId body) {
    std::vector<Stats> stats;
    sum_stats(doc_, doc_.root(), stats);
    std::vector<NodeId> to_score;
    bool byline_found = false, title_heading_removed = false;
    NodeId scope = doc_.root();
    NodeId n = doc_.first_child(scope);
    while (n != kNoNode) {
      if (!doc_.is_element(n)) {
        n = doc_.next_in(n, scope);
        continue;
      }
      const GumboTag tag = doc_.tag(n);
      // Stats of nodes made during the walk are not known; they hold little.
      const Stats s = n < stats.size() ? stats[n] : Stats{};
      const std::string matched = match_string(n);
      if (!is_probably_visible(n)) {
        n = remove_and_next(n, scope);
        continue;
      }
      if (doc_.attribute_or_empty(n, "aria-modal") == "true" &&
          doc_.attribute_or_empty(n, "role") == "dialog") {
        n = remove_and_next(n, scope);
        continue;
      }
      if (!byline_found && is_byline(n, matched, s) && doc_.contains(body, n) &&
          !has_ancestor_tag(doc_, n, GUMBO_TAG_BLOCKQUOTE, 0)) {
        byline_found = true;
        n = remove_and_next(n, scope);
        continue;
      }
      if (!title_heading_removed && (tag == GUMBO_TAG_H1 || tag == GUMBO_TAG_H2) &&
          s.text < 4 * static_cast<float>(title_.size()) + 50 &&
          text_similarity(title_, doc_.text_content(n)) > 0.75) {
        title_heading_removed = true;
        n = remove_and_next(n, scope);
        continue;
      }
      if (flags_.strip_unlikely && n != body && tag != GUMBO_TAG_A && tag != GUMBO_TAG_BODY &&
          tag != GUMBO_TAG_HTML) {
        bool unlikely = contains_any(matched, kUnlikely) && !contains_any(matched, kMaybeContent) &&
                        !has_ancestor_tag(doc_, n, GUMBO_TAG_TABLE) &&
                        !has_ancestor_tag(doc_, n, GUMBO_TAG_CODE);
        std::string role = ascii_lower(doc_.attribute_or_empty(n, "role"));
        bool unlikely_role = std::find(std::begin(kUnlikelyRoles), std::end(kUnlikelyRoles),
                                       role) != std::end(kUnlikelyRoles);
        if (unlikely || unlikely_role) {
          n = remove_and_next(n, scope);
          continue;
        }
      }
      if ((tag == GUMBO_TAG_DIV || tag == GUMBO_TAG_SECTION || tag == GUMBO_TAG_HEADER ||
           html::is_heading(tag)) &&
          is_without_content(n, s)) {
        n = remove_and_next(n, scope);
        continue;
      }
      switch (tag) {
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_P:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_PRE:
          to_score.push_back(n);
          break;
        default:
          break;
      }
      if (tag == GUMBO_TAG_DIV) {
        bool made_paragraph = wrap_phrasing_runs(n);
        if (has_single_child_p(n) && s.link_density() < 0.25) {
          NodeId child = doc_.first_element_child(n);
          doc_.replace(n, child);
          n = child;
          to_score.push_back(n);
        } else if (!s.block_inside && !made_paragraph) {
          doc_.rename(n, GUMBO_TAG_P);
          to_score.push_back(n);
        }
      }
      n = doc_.next_in(n, scope);
    }
    return to_score;
  }

  // -- scores --

  float class_weight(NodeId n) const {
    if (!flags_.weigh_classes) return 0;
    float weight = 0;
    for (std::string_view name : {"class", "id"}) {
      std::string value = ascii_lower(doc_.attribute_or_empty(n, name));
      if (value.empty()) continue;
      if (is_negative(value)) weight -= 25;
      if (contains_any(value, kPositive)) weight += 25;
    }
    return weight;
  }

  void initialize(NodeId n) {
    float score = 0;
    switch (doc_.tag(n)) {
      case GUMBO_TAG_DIV:
        score = 5;
        break;
      case GUMBO_TAG_PRE:
      case GUMBO_TAG_TD:
      case GUMBO_TAG_BLOCKQUOTE:
        score = 3;
        break;
      case GUMBO_TAG_ADDRESS:
      case GUMBO_TAG_OL:
      case GUMBO_TAG_UL:
      case GUMBO_TAG_DL:
      case GUMBO_TAG_DD:
      case GUMBO_TAG_DT:
      case GUMBO_TAG_LI:
      case GUMBO_TAG_FORM:
        score = -3;
        break;
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
      case GUMBO_TAG_TH:
        score = -5;
        break;
      default:
        break;
    }
    ensure_size(n);
    score_[n] = score + class_weight(n);
    scored_[n] = true;
  }

  void ensure_size(NodeId n) {
    if (n >= score_.size()) {
      score_.resize(doc_.node_count(), 0);
      scored_.resize(doc_.node_count(), false);
    }
  }
  bool is_scored(NodeId n) const { return n < scored_.size() && scored_[n]; }

  bool in_body_element(NodeId n) const {
    return n != kNoNode && doc_.is_element(n) && !doc_.has_tag(n, GUMBO_TAG_BODY);
  }

  NodeId choose_top_candidate(NodeId body, const std::vector<NodeId>& to_score) {
    sum_stats(doc_, doc_.root(), stats_);
    score_.assign(doc_.node_count(), 0);
    scored_.assign(doc_.node_count(), false);
    std::vector<NodeId> candidates;
    for (NodeId element : to_score) {
      NodeId parent = doc_.parent(element);
      if (parent == kNoNode || !doc_.is_element(parent)) continue;
      const Stats& s = stats_[element];
      if (s.text < 25) continue;
      float content = 1 + static_cast<float>(s.commas) + std::min(std::floor(s.text / 100), 3.0f);
      NodeId ancestor = parent;
      for (int level = 0; level < 5 && ancestor != kNoNode; ++level) {
        NodeId above = doc_.parent(ancestor);
        if (!doc_.is_element(ancestor) || above == kNoNode || !doc_.is_element(above)) break;
        if (!is_scored(ancestor)) {
          initialize(ancestor);
          candidates.push_back(ancestor);
        }
        float divider = level == 0 ? 1 : level == 1 ? 2 : static_cast<float>(level * 3);
        score_[ancestor] += content / divider;
        ancestor = above;
      }
    }
    for (NodeId c : candidates) score_[c] *= 1 - stats_[c].link_density();
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](NodeId a, NodeId b) { return score_[a] > score_[b]; });
    if (candidates.size() > kTopCandidates) candidates.resize(kTopCandidates);

    NodeId top = candidates.empty() ? kNoNode : candidates[0];
    if (top == kNoNode || doc_.has_tag(top, GUMBO_TAG_BODY)) {
      // No candidate: the whole body is the article.
      NodeId div = doc_.create_element(GUMBO_TAG_DIV);
      doc_.move_children(body, div);
      doc_.append_child(body, div);
      initialize(div);
      stats_.resize(doc_.node_count());
      sum_stats(doc_, doc_.root(), stats_);
      return div;
    }

    // Several strong candidates under one ancestor: the ancestor is the article.
    std::vector<NodeId> alternatives;
    for (std::size_t i = 1; i < candidates.size(); ++i)
      if (score_[candidates[i]] / score_[top] >= 0.75f) alternatives.push_back(candidates[i]);
    if (alternatives.size() >= 3) {
      // How many alternatives each ancestor holds, counted by one climb per alternative.
      std::unordered_map<NodeId, int> holding;
      for (NodeId alt : alternatives)
        for (NodeId p = doc_.parent(alt); p != kNoNode; p = doc_.parent(p)) ++holding[p];
      for (NodeId p = doc_.parent(top); in_body_element(p); p = doc_.parent(p)) {
        auto it = holding.find(p);
        if (it != holding.end() && it->second >= 3) {
          top = p;
          break;
        }
      }
    }
    if (!is_scored(top)) initialize(top);

    // Move up while the parent scores better.
    float last = score_[top];
    const float threshold = last / 3;
    for (NodeId p = doc_.parent(top); in_body_element(p); p = doc_.parent(p)) {
      if (!is_scored(p)) continue;
      float parent_score = score_[p];
      if (parent_score < threshold) break;
      if (parent_score > last) {
        top = p;
        break;
      }
      last = parent_score;
    }
    // An only child stands for its parent.
    for (NodeId p = doc_.parent(top); in_body_element(p); p = doc_.parent(p)) {
      if (doc_.first_element_child(p) != top || doc_.next_element_sibling(top) != kNoNode) break;
      top = p;
    }
    if (!is_scored(top)) initialize(top);
    return top;
  }

  NodeId join_siblings(NodeId top) {
    NodeId article = doc_.create_element(GUMBO_TAG_DIV);
    ensure_size(article);
    const float threshold = std::max(10.0f, score_[top] * 0.2f);
    NodeId parent = doc_.parent(top);
    if (parent == kNoNode) {
      doc_.append_child(article, top);
      return article;
    }
    const std::string_view top_class = doc_.attribute_or_empty(top, "class");
    std::vector<NodeId> siblings;
    for (NodeId s = doc_.first_element_child(parent); s != kNoNode;
         s = doc_.next_element_sibling(s))
      siblings.push_back(s);
    for (NodeId s : siblings) {
      bool append = s == top;
      if (!append) {
        float bonus = 0;
        if (!top_class.empty() && doc_.attribute_or_empty(s, "class") == top_class)
          bonus += score_[top] * 0.2f;
        const Stats& st = s < stats_.size() ? stats_[s] : Stats{};
        if (is_scored(s) && score_[s] + bonus >= threshold)
          append = true;
        else if (doc_.has_tag(s, GUMBO_TAG_P)) {
          float density = st.link_density();
          if (st.text > 80 && density < 0.25f)
            append = true;
          else if (st.text < 80 && st.text > 0 && density == 0 && ends_a_sentence(s))
            append = true;
        }
      }
      if (!append) continue;
      GumboTag tag = doc_.tag(s);
      if (tag != GUMBO_TAG_DIV && tag != GUMBO_TAG_ARTICLE && tag != GUMBO_TAG_SECTION &&
          tag != GUMBO_TAG_P)
        doc_.rename(s, GUMBO_TAG_DIV);
      doc_.append_child(article, s);
    }
    return article;
  }

  // A "." followed by a space or the end of the text.
  bool ends_a_sentence(NodeId n) const {
    std::string text = doc_.text_content(n);
    for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + 1))
      if (at + 1 == text.size() || text[at + 1] == ' ') return true;
    return false;
  }

  // -- cleaning the article --

  // Video players and the attribution of a quotation or a figure are kept.
  void remove_all(NodeId article, std::initializer_list<GumboTag> tags) {
    for (NodeId n : elements_with_tag(doc_, article, tags)) {
      if (embedded_video(doc_, n)) continue;
      if (doc_.has_tag(n, GUMBO_TAG_FOOTER) &&
          (has_ancestor_tag(doc_, n, GUMBO_TAG_BLOCKQUOTE, 0) ||
           has_ancestor_tag(doc_, n, GUMBO_TAG_FIGURE, 0)))
        continue;
      doc_.detach(n);
    }
  }

  // Marks tables that hold data (rather than layout) so cleaning keeps them.
  void mark_data_tables(NodeId article) {
    for (NodeId table : elements_with_tag(doc_, article, {GUMBO_TAG_TABLE}))
      data_table_[table] = is_data_table(table);
  }

  bool is_data_table(NodeId table) const {
    if (doc_.attribute_or_empty(table, "role") == "presentation") return false;
    if (doc_.attribute_or_empty(table, "datatable") == "0") return false;
    if (doc_.attribute(table, "summary")) return true;
    std::size_t rows = 0, columns = 0;
    for (NodeId n = doc_.first_child(table); n != kNoNode;) {
      if (!doc_.is_element(n)) {
        n = doc_.next_in(n, table);
        continue;
      }
      switch (doc_.tag(n)) {
        case GUMBO_TAG_CAPTION:
          if (doc_.first_child(n) != kNoNode) return true;
          break;
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TH:
          return true;
        case GUMBO_TAG_TABLE:
          return false;
        case GUMBO_TAG_TR: {
          ++rows;
          std::size_t cells = 0;
          for (NodeId c = doc_.first_element_child(n); c != kNoNode;
               c = doc_.next_element_sibling(c))
            if (doc_.has_tag(c, GUMBO_TAG_TD)) ++cells;
          columns = std::max(columns, cells);
          break;
        }
        default:
          break;
      }
      n = doc_.next_in(n, table);
    }
    return rows >= 10 || columns > 4 || rows * columns > 10;
  }

  bool is_in_data_table(NodeId n) const {
    for (NodeId p = n; p != kNoNode; p = doc_.parent(p)) {
      auto it = data_table_.find(p);
      if (it != data_table_.end() && it->second) return true;
    }
    return false;
  }

  bool should_remove_conditionally(NodeId n, const Stats& s) {
    GumboTag tag = doc_.tag(n);
    // A block that plays a video, or holds a figure's picture, is content.
    if (s.videos > 0) return false;
    if (s.images > 0 && s.embeds == 0 && has_ancestor_tag(doc_, n, GUMBO_TAG_FIGURE)) return false;
    if (tag == GUMBO_TAG_TABLE && data_table_.count(n) && data_table_[n]) return false;
    if (has_ancestor_tag(doc_, n, GUMBO_TAG_CODE)) return false;
    if (inside_data_table_[n]) return false;
    bool is_list = tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL;
    if (!is_list && s.text > 0 && s.list / s.text > 0.9f) is_list = true;
    float weight = class_weight(n);
    if (weight < 0) return true;
    if (s.commas >= 10) return false;
    float paragraphs = static_cast<float>(s.paragraphs);
    float images = static_cast<float>(s.images);
    float items = static_cast<float>(s.items) - 100;
    float inputs = static_cast<float>(s.inputs);
    float heading_density = s.text > 0 ? s.heading / s.text : 0;
    float text_density = s.text > 0 ? s.textish / s.text : 0;
    float density = s.link_density();
    bool in_figure = has_ancestor_tag(doc_, n, GUMBO_TAG_FIGURE);
    bool remove = (!in_figure && images > 1 && paragraphs / images < 0.5f) ||
                  (!is_list && items > paragraphs) || (inputs > std::floor(paragraphs / 3)) ||
                  (!is_list && !in_figure && heading_density < 0.9f && s.text < 25 &&
                   (images == 0 || images > 2) && density > 0) ||
                  (!is_list && weight < 25 && density > 0.2f) || (weight >= 25 && density > 0.5f) ||
                  (s.embeds == 1 && s.text < 75) || s.embeds > 1 ||
                  (images == 0 && text_density == 0);
    if (is_list && remove) {
      // Keep a list that is a gallery: one image per item.
      for (NodeId c = doc_.first_element_child(n); c != kNoNode; c = doc_.next_element_sibling(c))
        if (doc_.first_element_child(c) != kNoNode &&
            doc_.next_element_sibling(doc_.first_element_child(c)) != kNoNode)
          return remove;
      if (s.images == s.items) return false;
    }
    return remove;
  }

  void clean_conditionally(NodeId article, std::initializer_list<GumboTag> tags) {
    if (!flags_.clean_conditionally) return;
    // Whether each node lies inside a data table, known top-down before the bottom-up pass.
    inside_data_table_.assign(doc_.node_count(), false);
    for (NodeId n = doc_.first_child(article); n != kNoNode; n = doc_.next_in(n, article)) {
      NodeId p = doc_.parent(n);
      inside_data_table_[n] =
          p != kNoNode && (inside_data_table_[p] || (data_table_.count(p) && data_table_[p]));
    }
    std::vector<Stats> stats;
    sum_stats(doc_, article, stats, [&](NodeId n, const Stats& s) {
      if (std::find(tags.begin(), tags.end(), doc_.tag(n)) == tags.end()) return false;
      return should_remove_conditionally(n, s);
    });
  }

  // Share bars inside the article's top-level blocks (the blocks themselves stay), in one pass.
  void clean_share_blocks(NodeId article) {
    std::vector<Stats> stats;
    sum_stats(doc_, article, stats, [&](NodeId n, const Stats& s) {
      return doc_.parent(n) != article && s.text < 500 && is_share_block(match_string(n));
    });
  }

  void prepare(NodeId article) {
    mark_data_tables(article);
    clean_conditionally(article, {GUMBO_TAG_FORM, GUMBO_TAG_FIELDSET});
    remove_all(article, {GUMBO_TAG_OBJECT, GUMBO_TAG_EMBED, GUMBO_TAG_FOOTER, GUMBO_TAG_LINK,
                         GUMBO_TAG_ASIDE});
    clean_share_blocks(article);
    remove_all(article, {GUMBO_TAG_IFRAME, GUMBO_TAG_INPUT, GUMBO_TAG_TEXTAREA, GUMBO_TAG_SELECT,
                         GUMBO_TAG_BUTTON});
    for (NodeId h : elements_with_tag(doc_, article, {GUMBO_TAG_H1, GUMBO_TAG_H2}))
      if (class_weight(h) < 0) doc_.detach(h);
    clean_conditionally(article, {GUMBO_TAG_TABLE, GUMBO_TAG_UL, GUMBO_TAG_DIV});
    for (NodeId h : elements_with_tag(doc_, article, {GUMBO_TAG_H1})) doc_.rename(h, GUMBO_TAG_H2);
    remove_empty_paragraphs(article);
    for (NodeId br : elements_with_tag(doc_, article, {GUMBO_TAG_BR})) {
      NodeId next = doc_.next_sibling(br);
      while (next != kNoNode && doc_.is_text(next) && is_blank(doc_.text(next)))
        next = doc_.next_sibling(next);
      if (next != kNoNode && doc_.has_tag(next, GUMBO_TAG_P)) doc_.detach(br);
    }
    unwrap_single_cell_tables(article);
    replace_video_frames(doc_, article);
  }

  void remove_empty_paragraphs(NodeId article) {
    std::vector<Stats> stats;
    sum_stats(doc_, article, stats);
    for (NodeId p : elements_with_tag(doc_, article, {GUMBO_TAG_P})) {
      bool media =
          !elements_with_tag(doc_, p,
                             {GUMBO_TAG_IMG, GUMBO_TAG_EMBED, GUMBO_TAG_OBJECT, GUMBO_TAG_IFRAME})
               .empty();
      if (!media && !stats[p].visible_text) doc_.detach(p);
    }
  }

  void unwrap_single_cell_tables(NodeId article) {
    for (NodeId table : elements_with_tag(doc_, article, {GUMBO_TAG_TABLE})) {
      NodeId tbody = only_element_child(table);
      if (tbody == kNoNode || !doc_.has_tag(tbody, GUMBO_TAG_TBODY)) continue;
      NodeId row = only_element_child(tbody);
      if (row == kNoNode || !doc_.has_tag(row, GUMBO_TAG_TR)) continue;
      NodeId cell = only_element_child(row);
      if (cell == kNoNode || !doc_.has_tag(cell, GUMBO_TAG_TD)) continue;
      bool phrasing = true;
      for (NodeId c = doc_.first_child(cell); c != kNoNode; c = doc_.next_sibling(c))
        if (!is_phrasing(c)) phrasing = false;
      doc_.rename(cell, phrasing ? GUMBO_TAG_P : GUMBO_TAG_DIV);
      doc_.replace(table, cell);
    }
  }

  NodeId only_element_child(NodeId n) const {
    NodeId first = doc_.first_element_child(n);
    if (first == kNoNode || doc_.next_element_sibling(first) != kNoNode) return kNoNode;
    return first;
  }

  Document doc_;
  Flags flags_;
  const std::string& title_;
  std::vector<Stats> stats_;
  std::vector<float> score_;
  std::vector<bool> scored_;
  std::unordered_map<NodeId, bool> data_table_;
  std::vector<bool> inside_data_table_;
};

// --- the page before extraction ------------------------------------------------------------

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
      next = doc.next_after(n, doc.root());
      doc.detach(n);
    }
    n = next;
  }
  replace_break_runs(doc);
  for (NodeId font : elements_with_tag(doc, doc.root(), {GUMBO_TAG_FONT}))
    doc.rename(font, GUMBO_TAG_SPAN);
}

// --- the article after extraction -----------------------------------------------------------

bool is_kept_attribute(std::string_view name) {
  return name == "href" || name == "src" || name == "alt" || name == "title" || name == "colspan" ||
         name == "rowspan" || name == "start" || name == "datetime" || name == "lang" ||
         name == "dir" || name == "class";
}

// A reference of the page made absolute, or nullopt when it does not resolve.
using ResolveReference = std::function<std::optional<std::string>(std::string_view reference)>;

ResolveReference resolver_for(std::string_view base_url) {
  auto base = Url::parse(base_url);
  if (!base.ok()) return [](std::string_view) { return std::optional<std::string>(); };
  return [base = std::move(*base)](std::string_view reference) -> std::optional<std::string> {
    auto resolved = Url::parse(reference, &base);
    if (!resolved.ok()) return std::nullopt;
    return resolved->href();
  };
}

// Absolute links and sources, javascript: links reduced to their content, and no attribute
// that could run script or carry styles.
void finish_article(Document& doc, NodeId article, const ResolveReference& resolve) {
  std::vector<NodeId> elements;
  for (NodeId n = doc.first_child(article); n != kNoNode; n = doc.next_in(n, article))
    if (doc.is_element(n)) elements.push_back(n);
  for (NodeId n : elements) {
    auto& attributes = doc.mutable_attributes(n);
    std::erase_if(attributes, [](const html::Attribute& a) { return !is_kept_attribute(a.name); });
    for (std::string_view name : {"href", "src"}) {
      auto value = doc.attribute(n, name);
      if (!value) continue;
      if (!is_allowed_destination(*value, DestinationUse::Link) ||
          (name == "src" && !is_allowed_destination(*value, DestinationUse::Image))) {
        if (doc.has_tag(n, GUMBO_TAG_A)) {
          // The link goes; what it showed stays.
          NodeId span = doc.create_element(GUMBO_TAG_SPAN);
          doc.move_children(n, span);
          doc.replace(n, span);
        } else {
          doc.remove_attribute(n, name);
        }
        continue;
      }
      if (value->starts_with("#")) continue;  // a fragment stays within the page
      if (auto absolute = resolve(*value)) doc.set_attribute(n, name, *absolute);
    }
  }
}

}  // namespace

std::string document_base_url(const Document& doc, std::string_view page_url) {
  for (NodeId n = doc.root(); n != kNoNode; n = doc.next_in(n, doc.root())) {
    if (!doc.has_tag(n, GUMBO_TAG_BASE)) continue;
    auto href = doc.attribute(n, "href");
    if (!href) continue;
    auto page = Url::parse(page_url);
    if (!page) break;
    auto base = Url::parse(*href, &*page);
    if (!base || (base->scheme() != "http" && base->scheme() != "https")) break;
    return base->href();
  }
  return std::string(page_url);
}

std::optional<ReadableArticle> extract_readable(std::string_view html, std::string_view page_url,
                                                const PageReadingLimits& limits) {
  auto prepared_page = [&] {
    Document page = Document::parse(html, limits);
    prepare_page(page);
    return page;
  };
  Document page = prepared_page();
  std::string base_url = document_base_url(page, page_url);
  const std::string title = article_title(page);

  // Try with every filter, then relax them one by one while the text stays short. The first
  // try takes the parsed page itself; a retry (short pages only) parses it again.
  const Flags attempts[] = {
      {true, true, true}, {false, true, true}, {false, false, true}, {false, false, false}};
  std::optional<Extraction> best;
  std::pair<NodeId, float> best_result{kNoNode, -1};
  bool first = true;
  for (const Flags& flags : attempts) {
    Extraction extraction(first ? std::move(page) : prepared_page(), flags, title);
    first = false;
    auto result = extraction.run();
    if (result.first != kNoNode && result.second >= kCharThreshold) {
      best.emplace(std::move(extraction));
      best_result = result;
      break;
    }
    if (result.first != kNoNode && result.second > best_result.second) {
      best.emplace(std::move(extraction));
      best_result = result;
    }
  }
  if (!best || best_result.first == kNoNode || best_result.second <= 0) return std::nullopt;
  ReadableArticle article{std::move(best->doc()), best_result.first, std::move(base_url)};
  finish_article(article.doc, article.content, resolver_for(article.base_url));
  return article;
}

}  // namespace doroze::feeds
