#pragma once
// An HTML5 document tree built by gumbo and copied into one flat node table that we own.
//
// Web pages are hostile: nesting can be arbitrarily deep, so nothing here recurses, and before
// gumbo sees a page one pass bounds its nesting and each tag's attributes and counts its nodes
// (see dom.cpp). Nodes live
// in one vector and name each other by index, which makes destruction a single free, keeps
// removal and insertion cheap, and lets walks climb through parent links instead of a stack.
// Gumbo's own tree is built in an arena and dropped whole (its destructor recurses).

#include <gumbo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/html/elements.hpp"
#include "feeds/limits/reading_limits.hpp"
#include "support/result.hpp"

namespace doroze::html {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = UINT32_MAX;

enum class NodeKind : std::uint8_t { Document, Element, Text, Comment };

// The namespace the parser gave an element: an inline <svg> or <math> drawing holds elements of
// its own that share names with HTML ones (an SVG <title> is a tooltip, not the page's title).
enum class ElementNamespace : std::uint8_t { Html, Svg, MathMl };

struct Attribute {
  std::string name;  // lower case, as the parser gives it
  std::string value;
};

class Document {
 public:
  // Parses a whole page the way a browser does; never fails. Tags nested too deep and a tag's
  // attributes past the limit are left out.
  static Document parse(std::string_view html, const PageReadingLimits& limits = {});
  // As parse, but a page whose tree would hold more nodes than the limit is refused before
  // anything is built.
  static Result<Document> parse_within(std::string_view html, const PageReadingLimits& limits);
  // An empty document holding only its root, for building trees by hand.
  Document();

  NodeId root() const { return 0; }
  // The <head> and <body> elements, or kNoNode when the tree has none.
  NodeId head() const;
  NodeId body() const;

  NodeKind kind(NodeId id) const { return nodes_[id].kind; }
  bool is_element(NodeId id) const { return nodes_[id].kind == NodeKind::Element; }
  bool is_text(NodeId id) const { return nodes_[id].kind == NodeKind::Text; }
  // GUMBO_TAG_UNKNOWN for elements outside gumbo's list (their name is in tag_name).
  GumboTag tag(NodeId id) const { return nodes_[id].tag; }
  bool has_tag(NodeId id, GumboTag tag) const { return is_element(id) && nodes_[id].tag == tag; }
  ElementNamespace element_namespace(NodeId id) const { return nodes_[id].element_namespace; }
  std::string_view tag_name(NodeId id) const { return nodes_[id].text; }
  // The character data of a text or comment node.
  const std::string& text(NodeId id) const { return nodes_[id].text; }
  std::string& mutable_text(NodeId id) { return nodes_[id].text; }

  NodeId parent(NodeId id) const { return nodes_[id].parent; }
  NodeId first_child(NodeId id) const { return nodes_[id].first_child; }
  NodeId last_child(NodeId id) const { return nodes_[id].last_child; }
  NodeId next_sibling(NodeId id) const { return nodes_[id].next; }
  NodeId previous_sibling(NodeId id) const { return nodes_[id].prev; }
  NodeId first_element_child(NodeId id) const;
  NodeId next_element_sibling(NodeId id) const;

  const std::vector<Attribute>& attributes(NodeId id) const { return nodes_[id].attributes; }
  std::vector<Attribute>& mutable_attributes(NodeId id) { return nodes_[id].attributes; }
  std::optional<std::string_view> attribute(NodeId id, std::string_view name) const;
  // The attribute's value, or "" when it is missing.
  std::string_view attribute_or_empty(NodeId id, std::string_view name) const;
  void set_attribute(NodeId id, std::string_view name, std::string_view value);
  void remove_attribute(NodeId id, std::string_view name);

  // Changes an element's name (a div becoming a p, a font becoming a span).
  void rename(NodeId id, GumboTag tag);

  NodeId create_element(GumboTag tag);
  NodeId create_text(std::string text);

  // Takes a node (with its subtree) out of the tree; it stays valid and can be inserted again.
  void detach(NodeId id);
  void append_child(NodeId parent, NodeId child);
  void insert_before(NodeId reference, NodeId child);
  // Puts `replacement` where `old` was; `old` ends up detached.
  void replace(NodeId old, NodeId replacement);
  // Moves every child of `from` to the end of `to`.
  void move_children(NodeId from, NodeId to);

  // The next node in document order within the subtree of `scope` (pre-order), or kNoNode.
  NodeId next_in(NodeId id, NodeId scope) const;
  // Like next_in, but skips the subtree of `id`.
  NodeId next_after(NodeId id, NodeId scope) const;
  bool contains(NodeId ancestor, NodeId id) const;

  // The text of every text node below `id` (and of `id` itself), joined as written.
  std::string text_content(NodeId id) const;
  // Serialises the children of `id` as HTML, with text and attribute values escaped.
  std::string inner_html(NodeId id) const;

  std::size_t node_count() const { return nodes_.size(); }

 private:
  struct Node {
    NodeKind kind = NodeKind::Element;
    ElementNamespace element_namespace = ElementNamespace::Html;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    NodeId parent = kNoNode, first_child = kNoNode, last_child = kNoNode;
    NodeId prev = kNoNode, next = kNoNode;
    std::string text;  // tag name for elements, data for text and comments
    std::vector<Attribute> attributes;
  };

  static Document build(std::string_view html);
  NodeId add(Node node);
  void write_start_tag(NodeId id, std::string& out) const;
  void write_end_tag(NodeId id, std::string& out) const;
  void serialize_children(NodeId scope, std::string& out) const;

  std::vector<Node> nodes_;
};

// Whether a page's tree would hold no more nodes than the limit; else the clear error
// parse_within gives.
Result<void> check_page_size(std::string_view html, const PageReadingLimits& limits);

// Escapes & < > (and " when `attribute`) for HTML text or a double-quoted attribute value.
void append_html_escaped(std::string& out, std::string_view text, bool attribute);

}  // namespace doroze::html
