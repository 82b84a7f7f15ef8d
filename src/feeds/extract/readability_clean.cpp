/*
 * Strips an article's subtree in place and then reduces its attributes and references to what is
 * worth keeping. Cleaning first marks the tables that hold data, since the conditional passes
 * consult that map, then alternates between removing fixed tags and judging blocks by summed
 * figures such as link density. Video frames stay as they are until the last cleaning step
 * replaces them. Finishing is a separate step that drops the id attributes which class weights
 * read, so it must not come before the cleaning.
 */
#include "feeds/extract/readability_clean.hpp"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "feeds/extract/markdown_text.hpp"
#include "feeds/extract/video_frames.hpp"
#include "feeds/html/elements.hpp"
#include "feeds/html/spaces.hpp"
#include "feeds/url/url.hpp"

namespace doroze::feeds::readability {
namespace {

class Cleaner {
 public:
  Cleaner(Document& doc, const Flags& flags) : doc_(doc), flags_(flags) {}

  void run(NodeId article) { clean(article); }

 private:
  // Video players and the attribution of a quotation or a figure are kept.
  void remove_all(NodeId article, std::initializer_list<GumboTag> tags) {
    // The matches are gathered before the loop, so detaching one does not disturb the walk. The 0
    // passed to has_ancestor_tag lifts its depth limit, so a quotation or figure at any distance
    // keeps the footer.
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

  // Attributes decide first, then telling elements in document order, and the size only when
  // neither did. A nested table met before such an element means layout. By size, 3 rows of 4
  // cells are data (12 > 10), while 5 rows of 2 are not (10).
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

  // The order of the tests matters: the exemptions return first, then a negative class weight
  // removes the block whatever its text, and ten commas count as prose before the ratios are
  // looked at.
  bool should_remove_conditionally(NodeId n, const Stats& s) {
    GumboTag tag = doc_.tag(n);
    // A block that plays a video, or holds a figure's picture, is content.
    if (s.videos > 0) return false;
    if (s.images > 0 && s.embeds == 0 && has_ancestor_tag(doc_, n, GUMBO_TAG_FIGURE)) return false;
    if (tag == GUMBO_TAG_TABLE && data_table_.count(n) && data_table_[n]) return false;
    if (has_ancestor_tag(doc_, n, GUMBO_TAG_CODE)) return false;
    if (inside_data_table_[n] || holds_data_table_[n]) return false;
    bool is_list = tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL;
    // A block whose text is more than 90% inside lists is judged by the milder rules for lists.
    if (!is_list && s.text > 0 && s.list / s.text > 0.9f) is_list = true;
    float weight = class_weight(n);
    if (weight < 0) return true;
    if (s.commas >= 10) return false;
    float paragraphs = static_cast<float>(s.paragraphs);
    float images = static_cast<float>(s.images);
    // The offset of 100 lets ordinary lists pass: beside 2 paragraphs, 102 items give 2, which is
    // not more than 2, while 103 give 3, which is.
    float items = static_cast<float>(s.items) - 100;
    float inputs = static_cast<float>(s.inputs);
    // A block without text gets 0 for both ratios instead of a division by zero; if it has no
    // images either, the last condition below removes it.
    float heading_density = s.text > 0 ? s.heading / s.text : 0;
    float text_density = s.text > 0 ? s.textish / s.text : 0;
    float density = s.link_density();
    bool in_figure = has_ancestor_tag(doc_, n, GUMBO_TAG_FIGURE);
    // One match is enough. 4 images beside 1 paragraph give 0.25 and fail; inputs may reach a
    // third of the paragraphs, rounded down, so 2 paragraphs allow none and 6 allow two. A link
    // density of 0.3 removes a block of weight 0 unless it is a list, but not one of weight 25,
    // which may go up to 0.5.
    bool remove = (!in_figure && images > 1 && paragraphs / images < 0.5f) ||
                  (!is_list && items > paragraphs) || (inputs > std::floor(paragraphs / 3)) ||
                  (!is_list && !in_figure && heading_density < 0.9f && s.text < 25 &&
                   (images == 0 || images > 2) && density > 0) ||
                  (!is_list && weight < 25 && density > 0.2f) || (weight >= 25 && density > 0.5f) ||
                  (s.embeds == 1 && s.text < 75) || s.embeds > 1 ||
                  (images == 0 && text_density == 0);
    // An item with two or more child elements is more than a picture, so the verdict stands;
    // otherwise the counts must match, as with 6 images in 6 items.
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
    // A parent is visited before its children, so its entry is already final when they read it.
    // The table itself is not marked as inside, only what it contains.
    for (NodeId n = doc_.first_child(article); n != kNoNode; n = doc_.next_in(n, article)) {
      NodeId p = doc_.parent(n);
      inside_data_table_[n] =
          p != kNoNode && (inside_data_table_[p] || (data_table_.count(p) && data_table_[p]));
    }
    // And whether it holds one: a block around a table of data keeps it, whatever its class.
    // Each climb stops at a block already marked, so the marking is linear in the page.
    holds_data_table_.assign(doc_.node_count(), false);
    for (const auto& [table, is_data] : data_table_) {
      if (!is_data) continue;
      for (NodeId p = doc_.parent(table); p != kNoNode && !holds_data_table_[p]; p = doc_.parent(p))
        holds_data_table_[p] = true;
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

  // The marks that documentation and blog generators put beside a heading or a caption to
  // link to it ("¶", "§", "#", "🔗"): they lead nowhere once the article is saved.
  void remove_permalinks(NodeId article) {
    // The whole text must be the mark, so a link reading "#5" stays, as does a mark whose link
    // leaves the page.
    for (NodeId a : elements_with_tag(doc_, article, {GUMBO_TAG_A})) {
      if (!doc_.attribute_or_empty(a, "href").starts_with("#")) continue;
      const std::string mark = html::collapse_html_spaces(doc_.text_content(a));
      if (mark == "\u00b6" || mark == "\u00a7" || mark == "#" || mark == "\U0001f517")
        doc_.detach(a);
    }
  }

  // Embeds and form controls go before tables, lists and divs are judged, so those figures count
  // only what is left. Paragraphs are checked for emptiness once the removals that can empty them
  // are done. Players are replaced last, because the video figures and the media test recognise
  // them as frames.
  void clean(NodeId article) {
    mark_data_tables(article);
    clean_conditionally(article, {GUMBO_TAG_FORM, GUMBO_TAG_FIELDSET});
    remove_all(article, {GUMBO_TAG_OBJECT, GUMBO_TAG_EMBED, GUMBO_TAG_FOOTER, GUMBO_TAG_LINK,
                         GUMBO_TAG_ASIDE});
    clean_share_blocks(article);
    remove_permalinks(article);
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

  // Summing once is enough: a paragraph is detached only when it shows nothing, which changes no
  // other paragraph's visible_text. One that holds a picture or a frame stays though its text is
  // blank.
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

  // Qualifies only when table, tbody and tr hold a single element child each, so a caption or a
  // second row keeps the table. The cell itself is renamed and takes the table's place with its
  // children: a p when the content is inline, a div otherwise, since a p cannot hold blocks.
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
        if (!is_phrasing(doc_, c)) phrasing = false;
      doc_.rename(cell, phrasing ? GUMBO_TAG_P : GUMBO_TAG_DIV);
      doc_.replace(table, cell);
    }
  }

  NodeId only_element_child(NodeId n) const {
    NodeId first = doc_.first_element_child(n);
    if (first == kNoNode || doc_.next_element_sibling(first) != kNoNode) return kNoNode;
    return first;
  }

  float class_weight(NodeId n) const { return readability::class_weight(doc_, n, flags_); }
  std::string match_string(NodeId n) const { return readability::match_string(doc_, n); }

  Document& doc_;
  const Flags& flags_;
  std::unordered_map<NodeId, bool> data_table_;
  // Indexed by node id and rebuilt by each conditional pass that runs.
  std::vector<bool> inside_data_table_, holds_data_table_;
};

// Names what stays, so event handlers, style, id and srcset go simply by not being listed.
bool is_kept_attribute(std::string_view name) {
  return name == "href" || name == "src" || name == "alt" || name == "title" || name == "colspan" ||
         name == "rowspan" || name == "start" || name == "datetime" || name == "lang" ||
         name == "dir" || name == "class";
}

// A reference of the page made absolute, or nullopt when it does not resolve.
using ResolveReference = std::function<std::optional<std::string>(std::string_view reference)>;

// When the base does not parse, the resolver answers nullopt for any reference, which leaves
// references as written. Otherwise the closure owns the base, so it is parsed once for all of
// them.
ResolveReference resolver_for(std::string_view base_url) {
  auto base = Url::parse(base_url);
  if (!base.ok()) return [](std::string_view) { return std::optional<std::string>(); };
  return [base = std::move(*base)](std::string_view reference) -> std::optional<std::string> {
    auto resolved = Url::parse(reference, &base);
    if (!resolved.ok()) return std::nullopt;
    return resolved->href();
  };
}

}  // namespace

void finish_article(Document& doc, NodeId article, std::string_view base_url) {
  const ResolveReference resolve = resolver_for(base_url);
  // Gathered first, because the loop below replaces refused links and so changes the tree.
  std::vector<NodeId> elements;
  for (NodeId n = doc.first_child(article); n != kNoNode; n = doc.next_in(n, article))
    if (doc.is_element(n)) elements.push_back(n);
  for (NodeId n : elements) {
    auto& attributes = doc.mutable_attributes(n);
    std::erase_if(attributes, [](const html::Attribute& a) { return !is_kept_attribute(a.name); });
    for (std::string_view name : {"href", "src"}) {
      auto value = doc.attribute(n, name);
      if (!value) continue;
      // A src must pass both tests: a mailto address is accepted for a link but refused for an
      // image.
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

void clean_article(Document& doc, NodeId article, const Flags& flags) {
  Cleaner(doc, flags).run(article);
}

}  // namespace doroze::feeds::readability
