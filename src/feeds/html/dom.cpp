#include "feeds/html/dom.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "feeds/html/spaces.hpp"
#include "support/ascii.hpp"
#include "support/huge_pages.hpp"

namespace doroze::html {
namespace {

// Gumbo's allocations for one parse come from large blocks that are released together, so its
// recursive destructor never runs and a deep tree cannot exhaust the stack. Gumbo frees
// temporary buffers as it goes; those bytes stay in the block until the parse ends, which costs
// a small multiple of the page size. Blocks double in size up to 8 MB; the large ones are
// backed by huge pages, since filling fresh memory page by page is a good part of a large
// page's parse.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(std::size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > kFirstBlock / 4) return own(size);
    if (blocks_.empty() || used_ + size > block_size_) next_block();
    void* at = blocks_.back().get() + used_;
    used_ += size;
    return at;
  }

  static void* allocate_for_gumbo(void* arena, std::size_t size) {
    return static_cast<Arena*>(arena)->allocate(size);
  }
  static void release_for_gumbo(void*, void*) {}

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kFirstBlock = 1 << 20;
  static constexpr std::size_t kLargestBlock = 8 << 20;
  static constexpr std::size_t kHugePage = 2 << 20;
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };

  void next_block() {
    block_size_ = blocks_.empty() ? kFirstBlock : std::min(block_size_ * 2, kLargestBlock);
    void* block = block_size_ >= 2 * kHugePage ? std::aligned_alloc(kHugePage, block_size_)
                                               : std::malloc(block_size_);  // left uninitialised
    if (block == nullptr) throw std::bad_alloc();
    blocks_.emplace_back(static_cast<unsigned char*>(block));
    prefer_huge_pages(block, block_size_);
    used_ = 0;
  }

  void* own(std::size_t size) {
    void* p = std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    large_.emplace_back(p);
    return p;
  }

  std::vector<std::unique_ptr<unsigned char, Free>> blocks_;
  std::vector<std::unique_ptr<void, Free>> large_;
  std::size_t block_size_ = 0;
  std::size_t used_ = 0;
};

ElementNamespace namespace_of(const GumboElement& element) {
  switch (element.tag_namespace) {
    case GUMBO_NAMESPACE_SVG:
      return ElementNamespace::Svg;
    case GUMBO_NAMESPACE_MATHML:
      return ElementNamespace::MathMl;
    default:
      return ElementNamespace::Html;
  }
}

std::string element_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  if (piece.data == nullptr) return {};
  return ascii_lower(std::string_view(piece.data, piece.length));
}

// --- the pass before parsing -----------------------------------------------------------------
//
// Before gumbo sees a page, one pass over its tags bounds what would cost gumbo more than
// linear time or memory, as browsers bound the trees they build:
// - nesting: the HTML5 tree builder checks the stack of open elements on every tag, so a page
//   nested a million deep costs it quadratic time. Start tags that would nest deeper than
//   kMaxNesting (counting only elements that need an end tag) are left out with their end tags,
//   and their content moves up;
// - attributes: gumbo compares each attribute of a tag with every earlier one (to drop repeated
//   names), so a tag's attributes past the limit are left out;
// - nodes: the pass counts the nodes the tree will hold (elements, texts, comments), so that a
//   page too large for its budget is refused before anything is built.

constexpr int kMaxNesting = 2048;

bool is_name_char(char c) { return is_ascii_alnum(c) || c == '-' || c == ':' || c == '_'; }

std::string lower_name(std::string_view text, std::size_t at) {
  std::string name;
  while (at < text.size() && is_name_char(text[at]) && name.size() < 16)
    name += ascii_lower(text[at++]);
  return name;
}

// Elements that never nest by themselves: void elements and those whose end tag may be left
// out (the parser closes them when the next one starts).
bool is_uncounted(std::string_view name) {
  const GumboTag tag = tag_of_name(name);
  return is_void_element(tag) || has_optional_end_tag(tag);
}

// Elements whose content the tokenizer reads as text, up to their own end tag.
bool is_raw_text_name(std::string_view name) {
  const GumboTag tag = tag_of_name(name);
  return is_raw_text_element(tag) || is_escapable_raw_text_element(tag);
}

// A tag as the HTML tokenizer reads it from its '<'.
struct TagSpan {
  std::size_t end = 0;  // after its '>' (the end of the text when it has none)
  // Where its attributes past the limit begin, and where they end (before "/>" or ">"); equal
  // when there are none past it.
  std::size_t cut_from = 0, cut_to = 0;
  bool self_closing = false;
};

// Reads the tag at `at` (the '<' of a start or end tag) with the tokenizer's attribute states:
// names run up to white space, "/", ">" or "=" (which may begin a name), a value is quoted or
// runs up to white space or ">".
TagSpan read_tag(std::string_view text, std::size_t at, std::size_t max_attributes) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '/') ++i;
  while (i < text.size() && !is_html_space(text[i]) && text[i] != '/' && text[i] != '>') ++i;
  TagSpan tag;
  std::size_t attributes = 0;
  bool cutting = false;
  std::size_t last_slash = std::string_view::npos;
  while (i < text.size()) {
    const char c = text[i];
    if (is_html_space(c)) {
      ++i;
      continue;
    }
    if (c == '/') {
      last_slash = i++;
      continue;
    }
    if (c == '>') {
      tag.end = i + 1;
      tag.self_closing = last_slash == i - 1;
      if (cutting) tag.cut_to = tag.self_closing ? i - 1 : i;
      return tag;
    }
    // An attribute's name.
    if (++attributes > max_attributes && !cutting) {
      cutting = true;
      tag.cut_from = i;
    }
    ++i;  // the first character, "=" included
    while (i < text.size() && !is_html_space(text[i]) && text[i] != '/' && text[i] != '>' &&
           text[i] != '=')
      ++i;
    std::size_t j = i;
    while (j < text.size() && is_html_space(text[j])) ++j;
    if (j >= text.size() || text[j] != '=') continue;
    // Its value.
    i = j + 1;
    while (i < text.size() && is_html_space(text[i])) ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const std::size_t close = text.find(text[i], i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      while (i < text.size() && !is_html_space(text[i]) && text[i] != '>') ++i;
    }
  }
  tag.end = text.size();
  if (cutting) tag.cut_to = text.size();
  return tag;
}

struct PreparedMarkup {
  std::optional<std::string> rewritten;  // when something was left out
  std::size_t nodes = 0;                 // what the tree will hold, about
};

PreparedMarkup prepare_markup(std::string_view html, const PageReadingLimits& limits) {
  PreparedMarkup prepared;
  std::string out;
  int depth = 0, dropped = 0;
  std::size_t copied = 0;  // html[0, copied) is in `out` (when rewriting)
  auto drop = [&](std::size_t from, std::size_t to) {
    if (!prepared.rewritten) out.reserve(html.size());
    prepared.rewritten.emplace();
    out.append(html, copied, from - copied);
    copied = to;
  };
  auto drop_extra_attributes = [&](const TagSpan& tag) {
    if (tag.cut_to > tag.cut_from) drop(tag.cut_from, tag.cut_to);
  };
  const std::size_t max_attributes = limits.max_attributes_per_tag;
  std::size_t text_from = 0;  // where the text since the last tag began
  std::size_t at = html.find('<');
  while (at != std::string_view::npos && at + 1 < html.size()) {
    const char next = html[at + 1];
    std::size_t end = 0;  // where the tag (or comment) read here ends
    if (html.compare(at, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", at + 4);
      end = close == std::string_view::npos ? html.size() : close + 3;
    } else if (next == '/' && at + 2 < html.size() && is_name_char(html[at + 2])) {
      const std::string name = lower_name(html, at + 2);
      const TagSpan tag = read_tag(html, at, max_attributes);
      end = tag.end;
      if (!is_uncounted(name)) {
        if (dropped > 0 && depth > kMaxNesting) {
          drop(at, end);
          --dropped;
        } else {
          drop_extra_attributes(tag);
        }
        depth = std::max(0, depth - 1);
      } else {
        drop_extra_attributes(tag);
      }
    } else if (is_name_char(next)) {
      const std::string name = lower_name(html, at + 1);
      const TagSpan tag = read_tag(html, at, max_attributes);
      end = tag.end;
      ++prepared.nodes;
      if (is_raw_text_name(name)) {
        // Its content is text up to its own end tag, which ends what is read here.
        drop_extra_attributes(tag);
        const std::size_t close = find_ignoring_ascii_case(html, "</" + name, tag.end);
        if (close != tag.end) ++prepared.nodes;
        end = close == std::string_view::npos ? html.size()
                                              : read_tag(html, close, max_attributes).end;
      } else if (!tag.self_closing && !is_uncounted(name) && ++depth > kMaxNesting) {
        drop(at, end);
        ++dropped;
      } else {
        drop_extra_attributes(tag);
      }
    } else {
      // A "<" that begins no tag is text.
      at = html.find('<', at + 1);
      continue;
    }
    if (at > text_from) ++prepared.nodes;  // the text before it
    if (html.compare(at, 4, "<!--") == 0) ++prepared.nodes;
    text_from = end;
    at = end >= html.size() ? std::string_view::npos : html.find('<', end);
  }
  if (text_from < html.size()) ++prepared.nodes;
  if (prepared.rewritten) {
    out.append(html, copied);
    prepared.rewritten = std::move(out);
  }
  return prepared;
}

std::string too_large(const PageReadingLimits& limits) {
  return "the page is too large to read (more than " + std::to_string(limits.max_nodes) +
         " elements and texts)";
}

}  // namespace

Document::Document() {
  Node root;
  root.kind = NodeKind::Document;
  nodes_.push_back(std::move(root));
}

Document Document::parse(std::string_view page, const PageReadingLimits& limits) {
  const PreparedMarkup prepared = prepare_markup(page, limits);
  return build(prepared.rewritten ? std::string_view(*prepared.rewritten) : page);
}

Result<Document> Document::parse_within(std::string_view page, const PageReadingLimits& limits) {
  const PreparedMarkup prepared = prepare_markup(page, limits);
  if (prepared.nodes > limits.max_nodes) return fail(too_large(limits));
  return build(prepared.rewritten ? std::string_view(*prepared.rewritten) : page);
}

Result<void> check_page_size(std::string_view page, const PageReadingLimits& limits) {
  if (prepare_markup(page, limits).nodes > limits.max_nodes) return fail(too_large(limits));
  return {};
}

Document Document::build(std::string_view html) {
  Arena arena;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::allocate_for_gumbo;
  options.deallocator = &Arena::release_for_gumbo;
  options.userdata = &arena;
  options.max_errors = 0;  // parse errors are not wanted; collecting them costs time
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());

  Document doc;
  doc.nodes_.reserve(html.size() / 12 + 16);  // pages hold about one node per 20 bytes
  prefer_huge_pages(doc.nodes_.data(), doc.nodes_.capacity() * sizeof(Node));
  // Pre-order copy with an explicit stack of (gumbo node, parent in our table).
  std::vector<std::pair<const GumboNode*, NodeId>> stack;
  const GumboVector& top = output->document->v.document.children;
  for (unsigned i = top.length; i-- > 0;)
    stack.emplace_back(static_cast<const GumboNode*>(top.data[i]), doc.root());
  while (!stack.empty()) {
    auto [source, parent] = stack.back();
    stack.pop_back();
    Node node;
    const GumboVector* children = nullptr;
    switch (source->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = source->v.element;
        node.kind = NodeKind::Element;
        node.element_namespace = namespace_of(element);
        node.tag = element.tag;
        node.text = element_name(element);
        node.attributes.reserve(element.attributes.length);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
          auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
          node.attributes.push_back(Attribute{attribute->name, attribute->value});
        }
        children = &element.children;
        break;
      }
      case GUMBO_NODE_COMMENT:
        node.kind = NodeKind::Comment;
        node.text = source->v.text.text;
        break;
      default:  // text, white space, CDATA
        node.kind = NodeKind::Text;
        node.text = source->v.text.text;
        break;
    }
    NodeId id = doc.add(std::move(node));
    doc.append_child(parent, id);
    if (children != nullptr)
      for (unsigned i = children->length; i-- > 0;)
        stack.emplace_back(static_cast<const GumboNode*>(children->data[i]), id);
  }
  return doc;
}

NodeId Document::add(Node node) {
  if (nodes_.size() >= kNoNode - 1) throw std::length_error("too many HTML nodes");
  nodes_.push_back(std::move(node));
  return static_cast<NodeId>(nodes_.size() - 1);
}

namespace {

NodeId child_of_html(const Document& doc, GumboTag tag) {
  for (NodeId html = doc.first_child(doc.root()); html != kNoNode; html = doc.next_sibling(html)) {
    if (!doc.has_tag(html, GUMBO_TAG_HTML)) continue;
    for (NodeId c = doc.first_child(html); c != kNoNode; c = doc.next_sibling(c))
      if (doc.has_tag(c, tag)) return c;
  }
  return kNoNode;
}

}  // namespace

NodeId Document::head() const { return child_of_html(*this, GUMBO_TAG_HEAD); }

NodeId Document::body() const { return child_of_html(*this, GUMBO_TAG_BODY); }

NodeId Document::first_element_child(NodeId id) const {
  NodeId c = first_child(id);
  while (c != kNoNode && !is_element(c)) c = next_sibling(c);
  return c;
}

NodeId Document::next_element_sibling(NodeId id) const {
  NodeId c = next_sibling(id);
  while (c != kNoNode && !is_element(c)) c = next_sibling(c);
  return c;
}

std::optional<std::string_view> Document::attribute(NodeId id, std::string_view name) const {
  for (const Attribute& a : nodes_[id].attributes)
    if (a.name == name) return std::string_view(a.value);
  return std::nullopt;
}

std::string_view Document::attribute_or_empty(NodeId id, std::string_view name) const {
  return attribute(id, name).value_or(std::string_view());
}

void Document::set_attribute(NodeId id, std::string_view name, std::string_view value) {
  for (Attribute& a : nodes_[id].attributes)
    if (a.name == name) {
      a.value = value;
      return;
    }
  nodes_[id].attributes.push_back(Attribute{std::string(name), std::string(value)});
}

void Document::remove_attribute(NodeId id, std::string_view name) {
  auto& list = nodes_[id].attributes;
  std::erase_if(list, [&](const Attribute& a) { return a.name == name; });
}

void Document::rename(NodeId id, GumboTag tag) {
  nodes_[id].tag = tag;
  nodes_[id].text = gumbo_normalized_tagname(tag);
}

NodeId Document::create_element(GumboTag tag) {
  Node node;
  node.kind = NodeKind::Element;
  node.tag = tag;
  node.text = gumbo_normalized_tagname(tag);
  return add(std::move(node));
}

NodeId Document::create_text(std::string text) {
  Node node;
  node.kind = NodeKind::Text;
  node.text = std::move(text);
  return add(std::move(node));
}

void Document::detach(NodeId id) {
  Node& n = nodes_[id];
  if (n.parent == kNoNode) return;
  Node& p = nodes_[n.parent];
  if (n.prev != kNoNode)
    nodes_[n.prev].next = n.next;
  else
    p.first_child = n.next;
  if (n.next != kNoNode)
    nodes_[n.next].prev = n.prev;
  else
    p.last_child = n.prev;
  n.parent = n.prev = n.next = kNoNode;
}

void Document::append_child(NodeId parent, NodeId child) {
  detach(child);
  Node& p = nodes_[parent];
  Node& c = nodes_[child];
  c.parent = parent;
  c.prev = p.last_child;
  if (p.last_child != kNoNode)
    nodes_[p.last_child].next = child;
  else
    p.first_child = child;
  p.last_child = child;
}

void Document::insert_before(NodeId reference, NodeId child) {
  detach(child);
  Node& r = nodes_[reference];
  Node& c = nodes_[child];
  c.parent = r.parent;
  c.next = reference;
  c.prev = r.prev;
  if (r.prev != kNoNode)
    nodes_[r.prev].next = child;
  else
    nodes_[r.parent].first_child = child;
  r.prev = child;
}

void Document::replace(NodeId old, NodeId replacement) {
  if (old == replacement || parent(old) == kNoNode) return;
  insert_before(old, replacement);
  detach(old);
}

void Document::move_children(NodeId from, NodeId to) {
  while (first_child(from) != kNoNode) append_child(to, first_child(from));
}

NodeId Document::next_in(NodeId id, NodeId scope) const {
  if (first_child(id) != kNoNode) return first_child(id);
  return next_after(id, scope);
}

NodeId Document::next_after(NodeId id, NodeId scope) const {
  while (id != scope && id != kNoNode) {
    if (next_sibling(id) != kNoNode) return next_sibling(id);
    id = parent(id);
  }
  return kNoNode;
}

bool Document::contains(NodeId ancestor, NodeId id) const {
  for (; id != kNoNode; id = parent(id))
    if (id == ancestor) return true;
  return false;
}

std::string Document::text_content(NodeId id) const {
  std::string out;
  for (NodeId n = id; n != kNoNode; n = next_in(n, id))
    if (is_text(n)) out += text(n);
  return out;
}

void append_html_escaped(std::string& out, std::string_view text, bool attribute) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = attribute ? "&quot;" : nullptr;
        break;
      default:
        break;
    }
    if (entity == nullptr) continue;
    out.append(text, start, i - start);
    out += entity;
    start = i + 1;
  }
  out.append(text, start);
}

void Document::write_start_tag(NodeId id, std::string& out) const {
  const Node& node = nodes_[id];
  out += '<';
  out += node.text;
  for (const Attribute& a : node.attributes) {
    out += ' ';
    out += a.name;
    out += "=\"";
    append_html_escaped(out, a.value, true);
    out += '"';
  }
  out += '>';
}

void Document::write_end_tag(NodeId id, std::string& out) const {
  if (is_void_element(tag(id)) && first_child(id) == kNoNode) return;
  out += "</";
  out += nodes_[id].text;
  out += '>';
}

// Writes the subtree below `scope`, climbing through parent links to close elements, so depth
// costs no stack.
void Document::serialize_children(NodeId scope, std::string& out) const {
  NodeId n = first_child(scope);
  while (n != kNoNode) {
    const Node& node = nodes_[n];
    if (node.kind == NodeKind::Text) {
      if (is_element(node.parent) && is_raw_text_element(tag(node.parent)))
        out += node.text;
      else
        append_html_escaped(out, node.text, false);
    } else if (node.kind == NodeKind::Comment) {
      out += "<!--";
      out += node.text;
      out += "-->";
    } else if (node.kind == NodeKind::Element) {
      write_start_tag(n, out);
      if (node.first_child != kNoNode) {
        n = node.first_child;
        continue;
      }
      write_end_tag(n, out);
    }
    while (next_sibling(n) == kNoNode) {
      n = parent(n);
      if (n == scope) return;
      write_end_tag(n, out);
    }
    n = next_sibling(n);
  }
}

std::string Document::inner_html(NodeId id) const {
  std::string out;
  serialize_children(id, out);
  return out;
}

}  // namespace doroze::html
