/*
 * Finds the block of a prepared page that holds the article and gathers it into a new div. A
 * Scoring object serves one try: it sets the lead figure aside, walks the page to prune it and
 * list the blocks worth scoring, lets those blocks pass points to their ancestors, picks the best
 * ancestor, joins its siblings and puts the figure back. The tree is changed throughout, so
 * figures summed before the walk are summed again before scoring. Scores and figures are kept in
 * vectors indexed by node id, which nodes created later can outgrow.
 */
#include "feeds/extract/readability_score.hpp"

#include <cmath>
#include <unordered_map>

#include "feeds/extract/readability_prepare.hpp"
#include "feeds/html/elements.hpp"
#include "feeds/html/spaces.hpp"
#include "support/ascii.hpp"

namespace doroze::feeds::readability {
namespace {

// Words of a class or id that mark a block as unlikely to be content, unless it also has one of
// the words that may mark content.
constexpr std::string_view kUnlikely[] = {
    "-ad-",       "ai2html", "banner",    "breadcrumb",   "combx",    "comment",  "community",
    "cover-wrap", "disqus",  "extra",     "footer",       "gdpr",     "header",   "legends",
    "menu",       "related", "remark",    "replies",      "rss",      "shoutbox", "sidebar",
    "skyscraper", "social",  "sponsor",   "supplemental", "ad-break", "agegate",  "pagination",
    "pager",      "popup",   "yom-remote"};
constexpr std::string_view kMaybeContent[] = {"and",     "article", "body",    "column",
                                              "content", "main",    "mathjax", "shadow"};
constexpr std::string_view kByline[] = {"byline", "author", "dateline", "writtenby", "p-author"};
// Compared with the whole lower-cased role, unlike the class words, which match anywhere in the
// string.
constexpr std::string_view kUnlikelyRoles[] = {
    "menu", "menubar", "complementary", "navigation", "alert", "alertdialog", "dialog"};

// The rule for a shared ancestor needs three alternatives besides the top one, so a value below 4
// would switch it off.
constexpr std::size_t kTopCandidates = 5;

// Holds references to the document, flags and title, which must outlive it.
class Scoring {
 public:
  Scoring(Document& doc, const Flags& flags, const std::string& title)
      : doc_(doc), flags_(flags), title_(title) {}

  // The figure is taken out before the walk, which could drop it together with a header, and
  // returns after the siblings are joined, when the article's blocks are settled.
  NodeId run() {
    NodeId body = doc_.body();
    if (body == kNoNode) return kNoNode;
    const LeadFigure lead = take_lead_figure(body);
    std::vector<NodeId> to_score = walk(body);
    NodeId top = choose_top_candidate(body, to_score);
    if (top == kNoNode) return kNoNode;
    NodeId article = join_siblings(top);
    restore_lead_figure(article, lead);
    return article;
  }

 private:
  // -- the lead figure --

  // The picture an article opens with (a <figure> with an image, and its caption) often stands
  // apart from the text, in the article's header, where the search for the text does not look.
  // It is the last figure between the page's first h1 and the article's first real paragraph;
  // one beside that paragraph is left where it is, one elsewhere is taken out and put back at
  // the head of the article, when the article holds that paragraph.
  struct LeadFigure {
    // Both stay kNoNode when no figure was taken out, and restore_lead_figure then does nothing.
    NodeId figure = kNoNode;
    NodeId paragraph = kNoNode;
  };

  bool holds_image(NodeId n) const {
    for (NodeId d = doc_.first_child(n); d != kNoNode; d = doc_.next_in(d, n))
      if (doc_.has_tag(d, GUMBO_TAG_IMG)) return true;
    return false;
  }

  // Walks in document order up to the first paragraph of at least 80 visible characters,
  // remembering the latest figure with an image. Nothing is detached unless such a paragraph is
  // found.
  LeadFigure take_lead_figure(NodeId body) {
    NodeId figure = kNoNode;
    for (NodeId n = doc_.first_child(body); n != kNoNode;) {
      if (!doc_.is_element(n)) {
        n = doc_.next_in(n, body);
        continue;
      }
      const GumboTag tag = doc_.tag(n);
      // A heading forgets the figures above it, such as a picture in a page banner.
      if (tag == GUMBO_TAG_H1) figure = kNoNode;
      if (tag == GUMBO_TAG_FIGURE && holds_image(n)) {
        figure = n;
        // Passes over the figure's inside, so a long caption in a p is not taken for the first
        // paragraph.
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

  // When the walk or the choice of blocks left the paragraph out, the figure stays detached.
  // Otherwise it goes before the article's direct child that holds the paragraph; the contains
  // check guarantees that the climb reaches the article.
  void restore_lead_figure(NodeId article, const LeadFigure& lead) {
    if (lead.figure == kNoNode || !doc_.contains(article, lead.paragraph)) return;
    NodeId block = lead.paragraph;
    while (doc_.parent(block) != article) block = doc_.parent(block);
    doc_.insert_before(block, lead.figure);
  }

  // -- the walk over the page: drop the unlikely, collect what to score --

  std::string match_string(NodeId n) const { return readability::match_string(doc_, n); }

  bool is_probably_visible(NodeId n) const {
    std::string style = ascii_lower(doc_.attribute_or_empty(n, "style"));
    // With white space gone, "display: none" and "display:none" match alike.
    std::erase_if(style, [](char c) { return html::is_html_space(c); });
    if (style.find("display:none") != std::string::npos) return false;
    if (style.find("visibility:hidden") != std::string::npos) return false;
    if (doc_.attribute(n, "hidden")) return false;
    // An aria-hidden element stays when its class names a fallback image.
    if (doc_.attribute_or_empty(n, "aria-hidden") == "true" &&
        doc_.attribute_or_empty(n, "class").find("fallback-image") == std::string_view::npos)
      return false;
    return true;
  }

  // A mark alone is not enough: the element must show text and have fewer than 100 visible
  // characters, so a long block with "author" in its class is kept.
  bool is_byline(NodeId n, std::string_view matched, const Stats& s) const {
    bool marked = doc_.attribute_or_empty(n, "rel") == "author" ||
                  doc_.attribute_or_empty(n, "itemprop").find("author") != std::string_view::npos ||
                  contains_any(matched, kByline);
    return marked && s.visible_text && s.text < 100;
  }

  // No visible text and no element children but br and hr. A div around a lone image therefore has
  // content.
  bool is_without_content(NodeId n, const Stats& s) const {
    if (s.visible_text) return false;
    for (NodeId c = doc_.first_element_child(n); c != kNoNode; c = doc_.next_element_sibling(c))
      if (!doc_.has_tag(c, GUMBO_TAG_BR) && !doc_.has_tag(c, GUMBO_TAG_HR)) return false;
    return true;
  }

  bool is_whitespace_node(NodeId n) const { return readability::is_whitespace_node(doc_, n); }

  // A word that may mark content outweighs an unlikely one: "main-header" holds "header" but also
  // "main", so it stays. Words match inside longer ones, so a short addition to either list
  // reaches far.
  static bool is_unlikely(std::string_view matched) {
    return contains_any(matched, kUnlikely) && !contains_any(matched, kMaybeContent);
  }

  // A block that opens with a heading marked as related stories, comments or the like is that
  // block, whatever its own class says ("You may also like" over a list of teasers).
  bool is_introduced_as_unlikely(NodeId n) const {
    const NodeId first = doc_.first_element_child(n);
    return first != kNoNode && doc_.is_element(first) && html::is_heading(doc_.tag(first)) &&
           is_unlikely(match_string(first));
  }

  // Removes `n` and answers the node that follows it in document order.
  NodeId remove_and_next(NodeId n, NodeId scope) {
    // next_after passes over the whole subtree of `n`, and has to be asked while `n` is still in
    // the tree.
    NodeId next = doc_.next_after(n, scope);
    doc_.detach(n);
    return next;
  }

  // A div's runs of text and inline elements become paragraphs; true when one was made.
  bool wrap_phrasing_runs(NodeId div) {
    // Text, a link, a div and more text become a p with the text and link, the div, and a second
    // p. White space before a run opens no paragraph.
    bool made = false;
    NodeId p = kNoNode;
    for (NodeId child = doc_.first_child(div); child != kNoNode;) {
      // Read first, because moving the child into the paragraph changes its sibling.
      NodeId next = doc_.next_sibling(child);
      if (readability::is_phrasing(doc_, child)) {
        if (p != kNoNode)
          doc_.append_child(p, child);
        else if (!is_whitespace_node(child)) {
          p = doc_.create_element(GUMBO_TAG_P);
          made = true;
          doc_.replace(child, p);
          doc_.append_child(p, child);
        }
      } else if (p != kNoNode) {
        // A block ends the run; white space left at its end would otherwise stay in the paragraph.
        while (doc_.last_child(p) != kNoNode && is_whitespace_node(doc_.last_child(p)))
          doc_.detach(doc_.last_child(p));
        p = kNoNode;
      }
      child = next;
    }
    return made;
  }

  // Exactly one element child, a p, with no text but white space beside it.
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

  // One pass in document order that removes, rewrites and collects at once. Ancestors are judged
  // before their descendants, so a collected block is not lost later with a removed ancestor. The
  // figures were summed before pruning and still count what the pass has removed.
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
      // The first byline in the body is removed, unless it stands at any depth in a blockquote,
      // where it names the author of the quotation.
      if (!byline_found && is_byline(n, matched, s) && doc_.contains(body, n) &&
          !has_ancestor_tag(doc_, n, GUMBO_TAG_BLOCKQUOTE, 0)) {
        byline_found = true;
        n = remove_and_next(n, scope);
        continue;
      }
      // The length limit is tested first, so long headings are not compared: for a title of 60
      // bytes it is 4 * 60 + 50 = 290 characters. An empty title has similarity 0 and removes
      // nothing.
      if (!title_heading_removed && (tag == GUMBO_TAG_H1 || tag == GUMBO_TAG_H2) &&
          s.text < 4 * static_cast<float>(title_.size()) + 50 &&
          text_similarity(title_, doc_.text_content(n)) > 0.75) {
        title_heading_removed = true;
        n = remove_and_next(n, scope);
        continue;
      }
      if (flags_.strip_unlikely && n != body && tag != GUMBO_TAG_A && tag != GUMBO_TAG_BODY &&
          tag != GUMBO_TAG_HTML) {
        // Being near a table or code element, within three levels, excuses the class words but not
        // the role tested below.
        bool unlikely = (is_unlikely(matched) || is_introduced_as_unlikely(n)) &&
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
      // Paragraphs made by wrap_phrasing_runs also arrive here, since the pass goes down into the
      // div after wrapping.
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
        // A div that merely wraps one paragraph gives way to it, so the paragraph's points start
        // at the div's parent. Where a quarter or more of the text is links, the div stays.
        if (has_single_child_p(n) && s.link_density() < 0.25) {
          NodeId child = doc_.first_element_child(n);
          doc_.replace(n, child);
          // The div has left the tree, so the walk must go on from the paragraph.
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

  float class_weight(NodeId n) const { return readability::class_weight(doc_, n, flags_); }

  // Gives an ancestor its starting score by tag, plus its class weight: a div whose class marks
  // content starts at 5 + 25 = 30. Call it once per node, since it overwrites points already
  // gathered.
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
      case GUMBO_TAG_TH:
        score = -5;
        break;
      default:
        if (html::is_heading(doc_.tag(n))) score = -5;
        break;
    }
    ensure_size(n);
    score_[n] = score + class_weight(n);
    scored_[n] = true;
  }

  // Node ids grow as elements are created; new entries start unscored and existing scores are
  // kept.
  void ensure_size(NodeId n) {
    if (n >= score_.size()) {
      score_.resize(doc_.node_count(), 0);
      scored_.resize(doc_.node_count(), false);
    }
  }
  bool is_scored(NodeId n) const { return n < scored_.size() && scored_[n]; }

  // False for body, so the climbs that use it end below the body.
  bool in_body_element(NodeId n) const {
    return n != kNoNode && doc_.is_element(n) && !doc_.has_tag(n, GUMBO_TAG_BODY);
  }

  // Passes points up, corrects them for links, and then moves the winner to a better ancestor
  // where one exists. The result always has a parent or is the div that takes over the body's
  // children.
  NodeId choose_top_candidate(NodeId body, const std::vector<NodeId>& to_score) {
    // The walk has removed and created nodes, so the figures and both score vectors start afresh.
    sum_stats(doc_, doc_.root(), stats_);
    score_.assign(doc_.node_count(), 0);
    scored_.assign(doc_.node_count(), false);
    std::vector<NodeId> candidates;
    for (NodeId element : to_score) {
      NodeId parent = doc_.parent(element);
      if (parent == kNoNode || !doc_.is_element(parent)) continue;
      const Stats& s = stats_[element];
      if (s.text < 25) continue;
      // A point for the paragraph, one for each part its commas divide it into, and up to three
      // for its length.
      float content = 2 + static_cast<float>(s.commas) + std::min(std::floor(s.text / 100), 3.0f);
      // The parent gets the full points, the grandparent half, and the next three a sixth, a ninth
      // and a twelfth. A block of 250 characters with 3 commas earns 2 + 3 + 2 = 7, shared out as
      // 7, 3.5, 1.17, 0.78 and 0.58.
      NodeId ancestor = parent;
      for (int level = 0; level < 5 && ancestor != kNoNode; ++level) {
        NodeId above = doc_.parent(ancestor);
        // Stops at the element whose parent is no element, so html itself gathers no points.
        if (!doc_.is_element(ancestor) || above == kNoNode || !doc_.is_element(above)) break;
        // The first visit both initialises the ancestor and lists it, so no candidate appears
        // twice.
        if (!is_scored(ancestor)) {
          initialize(ancestor);
          candidates.push_back(ancestor);
        }
        float divider = level == 0 ? 1 : level == 1 ? 2 : static_cast<float>(level * 3);
        score_[ancestor] += content / divider;
        ancestor = above;
      }
    }
    // Applied once, after all points are in: a score of 100 with 40% of the text in links becomes
    // 60.
    for (NodeId c : candidates) score_[c] *= 1 - stats_[c].link_density();
    // Equal scores keep the order in which the candidates were first reached.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](NodeId a, NodeId b) { return score_[a] > score_[b]; });
    if (candidates.size() > kTopCandidates) candidates.resize(kTopCandidates);

    NodeId top = candidates.empty() ? kNoNode : candidates[0];
    if (top == kNoNode || doc_.has_tag(top, GUMBO_TAG_BODY)) {
      // No candidate: the whole body is the article.
      NodeId div = doc_.create_element(GUMBO_TAG_DIV);
      // The new div becomes the body's only child, so join_siblings finds no other blocks to
      // weigh.
      doc_.move_children(body, div);
      doc_.append_child(body, div);
      initialize(div);
      stats_.resize(doc_.node_count());
      sum_stats(doc_, doc_.root(), stats_);
      return div;
    }

    // Several strong candidates under one ancestor: the ancestor is the article.
    std::vector<NodeId> alternatives;
    // With a top score of 40, a candidate needs at least 30.
    for (std::size_t i = 1; i < candidates.size(); ++i)
      if (score_[candidates[i]] / score_[top] >= 0.75f) alternatives.push_back(candidates[i]);
    if (alternatives.size() >= 3) {
      // How many alternatives each ancestor holds, counted by one climb per alternative.
      std::unordered_map<NodeId, int> holding;
      for (NodeId alt : alternatives)
        for (NodeId p = doc_.parent(alt); p != kNoNode; p = doc_.parent(p)) ++holding[p];
      // The nearest ancestor of the top candidate that holds three alternatives wins; body is
      // excluded.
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
    // Fixed at a third of the starting score, while `last` follows the climb. From 30, a parent
    // with 12 passes the limit of 10 and becomes `last`; a grandparent with 15 then beats it and
    // is chosen.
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
      // Only elements are looked at. Moving up lets join_siblings see the parent's neighbours,
      // where the rest of the article may stand.
      if (doc_.first_element_child(p) != top || doc_.next_element_sibling(top) != kNoNode) break;
      top = p;
    }
    // The climb above may have ended on an ancestor without a score, and join_siblings reads it.
    if (!is_scored(top)) initialize(top);
    return top;
  }

  NodeId join_siblings(NodeId top) {
    NodeId article = doc_.create_element(GUMBO_TAG_DIV);
    ensure_size(article);
    // A top score of 80 sets the limit at 16, and a sibling of the same class gets a bonus of 16,
    // so a score of 0 is then enough. The floor of 10 keeps weak winners from drawing in
    // everything.
    const float threshold = std::max(10.0f, score_[top] * 0.2f);
    NodeId parent = doc_.parent(top);
    if (parent == kNoNode) {
      doc_.append_child(article, top);
      return article;
    }
    const std::string_view top_class = doc_.attribute_or_empty(top, "class");
    // Listed first, because appending a block to the article takes it out of this chain of
    // siblings.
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
          // An unscored paragraph gets in with more than 80 characters and few links, or, when
          // shorter, with no links and a finished sentence.
          float density = st.link_density();
          if (st.text > 80 && density < 0.25f)
            append = true;
          else if (st.text < 80 && st.text > 0 && density == 0 && ends_a_sentence(s))
            append = true;
        }
      }
      if (!append) continue;
      // Tags such as td or li make no sense outside their own parent, so blocks of other kinds
      // become divs.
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
    // In "2.5 km" the point is followed by a digit and does not count.
    std::string text = doc_.text_content(n);
    for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + 1))
      if (at + 1 == text.size() || text[at + 1] == ' ') return true;
    return false;
  }

  Document& doc_;
  const Flags& flags_;
  const std::string& title_;
  // All three are indexed by NodeId. stats_ is as long as the document was at the last sum, hence
  // the bounds check in join_siblings.
  std::vector<Stats> stats_;
  std::vector<float> score_;
  std::vector<bool> scored_;
};

}  // namespace

// The document is used up by the search: a second try on it would see only what this one left.
NodeId find_article(Document& doc, const Flags& flags, const std::string& title) {
  return Scoring(doc, flags, title).run();
}

}  // namespace doroze::feeds::readability
