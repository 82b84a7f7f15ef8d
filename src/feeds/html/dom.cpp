#include "feeds/html/dom.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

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

std::string element_name(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data == nullptr ? "" : std::string(piece.data, piece.length));
  for (char& c : name) c = ascii_lower(c);
  return name;
}

// --- nesting bound -----------------------------------------------------------------------------
//
// The HTML5 tree builder checks the stack of open elements on every tag, so a page nested a
// million deep costs it quadratic time. Browsers bound the depth of the tree they build; we do
// the same before parsing: start tags that would nest deeper than kMaxNesting (counting only
// elements that need an end tag) are left out with their end tags, and their content moves up.

constexpr int kMaxNesting = 2048;

bool is_name_char(char c) { return is_ascii_alnum(c) || c == '-' || c == ':' || c == '_'; }

std::string lower_name(std::string_view text, std::size_t at) {
  std::string name;
  while (at < text.size() && is_name_char(text[at]) && name.size() < 16)
    name += ascii_lower(text[at]);
  return name;
}

bool in_list(std::string_view name, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Elements that never nest by themselves: void elements and those whose end tag may be left
// out (the parser closes them when the next one starts).
bool is_uncounted(std::string_view name) {
  return in_list(
      name, {"area", "base",  "br",     "col",   "embed", "hr",    "img",    "input",    "link",
             "meta", "param", "source", "track", "wbr",   "p",     "li",     "dt",       "dd",
             "tr",   "td",    "th",     "tbody", "thead", "tfoot", "option", "optgroup", "colgroup",
             "rb",   "rt",    "rp",     "html",  "head",  "body"});
}

bool is_raw_text_name(std::string_view name) {
  return in_list(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                        "noframes", "plaintext"});
}

// The end of a tag that starts at `at` ('<'): the position after its '>', with quoted
// attribute values skipped.
std::size_t tag_end(std::string_view text, std::size_t at) {
  char quote = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      if (text[i - 1] == '=' || text[i - 1] == ' ') quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return text.size();
}

std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t at = text.find('<', from); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (at + needle.size() > text.size()) return std::string_view::npos;
    bool same = true;
    for (std::size_t i = 0; i < needle.size() && same; ++i) {
      char c = text[at + i];
      same = ascii_lower(c) == needle[i];
    }
    if (same) return at;
  }
  return std::string_view::npos;
}

// The page with over-deep tags left out, or nullopt when it is within the bound.
std::optional<std::string> bound_nesting(std::string_view html) {
  std::string out;
  bool rewriting = false;
  int depth = 0, dropped = 0;
  std::size_t copied = 0;  // html[0, copied) is in `out` (when rewriting)
  auto drop = [&](std::size_t from, std::size_t to) {
    if (!rewriting) {
      out.reserve(html.size());
      rewriting = true;
    }
    out.append(html, copied, from - copied);
    copied = to;
  };
  std::size_t at = html.find('<');
  while (at != std::string_view::npos && at + 1 < html.size()) {
    char next = html[at + 1];
    if (html.compare(at, 4, "<!--") == 0) {
      std::size_t close = html.find("-->", at + 4);
      at = close == std::string_view::npos ? html.size() : close + 3;
    } else if (next == '/' && at + 2 < html.size() && is_name_char(html[at + 2])) {
      std::string name = lower_name(html, at + 2);
      std::size_t end = tag_end(html, at);
      if (!is_uncounted(name)) {
        if (dropped > 0 && depth > kMaxNesting) {
          drop(at, end);
          --dropped;
        }
        depth = std::max(0, depth - 1);
      }
      at = end;
    } else if (is_name_char(next)) {
      std::string name = lower_name(html, at + 1);
      std::size_t end = tag_end(html, at);
      bool self_closing = end >= 2 && html[end - 2] == '/';
      if (is_raw_text_name(name)) {
        std::size_t close = find_ci(html, "</" + name, end);
        at = close == std::string_view::npos ? html.size() : close;
        if (close != std::string_view::npos) at = tag_end(html, close);
        continue;
      }
      if (!self_closing && !is_uncounted(name) && ++depth > kMaxNesting) {
        drop(at, end);
        ++dropped;
      }
      at = end;
    } else {
      at += 1;
    }
    at = at >= html.size() ? std::string_view::npos : html.find('<', at);
  }
  if (!rewriting) return std::nullopt;
  out.append(html, copied);
  return out;
}

}  // namespace

Document::Document() {
  Node root;
  root.kind = NodeKind::Document;
  nodes_.push_back(std::move(root));
}

Document Document::parse(std::string_view page) {
  std::optional<std::string> bounded = bound_nesting(page);
  std::string_view html = bounded ? std::string_view(*bounded) : page;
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

NodeId Document::body() const {
  for (NodeId html = first_child(root()); html != kNoNode; html = next_sibling(html)) {
    if (!has_tag(html, GUMBO_TAG_HTML)) continue;
    for (NodeId c = first_child(html); c != kNoNode; c = next_sibling(c))
      if (has_tag(c, GUMBO_TAG_BODY)) return c;
  }
  return kNoNode;
}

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

bool is_void_element(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
      return true;
    default:
      return false;
  }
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
  auto is_raw_text = [&](NodeId id) {
    GumboTag t = tag(id);
    return t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_STYLE || t == GUMBO_TAG_XMP ||
           t == GUMBO_TAG_IFRAME || t == GUMBO_TAG_NOEMBED || t == GUMBO_TAG_NOFRAMES ||
           t == GUMBO_TAG_PLAINTEXT;
  };
  NodeId n = first_child(scope);
  while (n != kNoNode) {
    const Node& node = nodes_[n];
    if (node.kind == NodeKind::Text) {
      if (is_element(node.parent) && is_raw_text(node.parent))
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
