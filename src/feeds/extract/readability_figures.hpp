#pragma once
// What the phases of the article search (readability_prepare, _score, _clean) measure and
// share: the words that mark a block by its class and id, the figures of a subtree summed
// bottom-up, and small questions about nodes.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/html/dom.hpp"

namespace doroze::feeds::readability {

using html::Document;
using html::kNoNode;
using html::NodeId;

// Which filters a try of the search applies; later tries relax them one by one.
struct Flags {
  bool strip_unlikely = true;
  bool weigh_classes = true;
  bool clean_conditionally = true;
};

template <std::size_t N>
bool contains_any(std::string_view lowered, const std::string_view (&words)[N]) {
  for (std::string_view w : words)
    if (lowered.find(w) != std::string_view::npos) return true;
  return false;
}

// "share" and "sharedaddy" as whole words (underscores count as separators).
bool is_share_block(std::string_view lowered);

bool is_blank(std::string_view text);

// Characters of a text, counting each run of white space as one, as a reader sees them.
float visible_length(std::string_view text);

// Commas of the scripts that use them.
unsigned count_commas(std::string_view text);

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

  void add_child(const Document& doc, NodeId child, const Stats& s);
  float link_density() const { return text > 0 ? link / text : 0; }
};

// The figures of a text node itself.
Stats text_stats(std::string_view text);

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
    if (doc.is_text(n)) s = text_stats(doc.text(n));
    if (n != scope && doc.is_element(n) && decide(n, s)) {
      doc.detach(n);
      continue;
    }
    if (n != scope && doc.parent(n) != kNoNode) stats[doc.parent(n)].add_child(doc, n, s);
  }
}

void sum_stats(Document& doc, NodeId scope, std::vector<Stats>& stats);

// The nodes of `scope` with one of the given tags, in document order.
std::vector<NodeId> elements_with_tag(const Document& doc, NodeId scope,
                                      std::initializer_list<GumboTag> tags);

// Whether an ancestor within `max_depth` levels (any level for 0) has the tag.
bool has_ancestor_tag(const Document& doc, NodeId n, GumboTag tag, int max_depth = 3);

// The class and id of an element, lower-cased, for the word lists.
std::string match_string(const Document& doc, NodeId n);

// -25 for a class or id that marks what is not content, +25 for one that marks content, each;
// 0 when the try does not weigh classes.
float class_weight(const Document& doc, NodeId n, const Flags& flags);

// A text, or an element that a paragraph may hold (a, del and ins when everything inside is).
bool is_phrasing(const Document& doc, NodeId n);

bool is_whitespace_node(const Document& doc, NodeId n);

}  // namespace doroze::feeds::readability
