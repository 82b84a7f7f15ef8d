#pragma once

// A compact, read-only JSON document for the JSON viewer: strict RFC 8259
// reading with a nesting limit, objects ordered by key (last duplicate
// wins), and the two-space pretty writer that produces the viewer's text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/result.hpp"

namespace doroze::jsondoc {

// Arrays and objects may nest this deep; one level more is an error.
inline constexpr std::size_t kMaxNesting = 127;

enum class Kind : std::uint8_t { Null, False, True, UInt, Int, Double, String, Array, Object };

// One value. Containers refer to their children, which sit side by side in
// the document's node store; an object's children alternate key and value.
struct Node {
  Kind kind;
  std::uint8_t depth;   // nesting depth of this value, 0 for scalars
  std::uint32_t count;  // string length in bytes, or element / member count
  union {
    std::uint64_t u;
    std::int64_t i;
    double d;
    const char* str;
    std::size_t first;  // index of the first child in the node store
  };
};
static_assert(sizeof(Node) == 16);
static_assert(std::is_trivial_v<Node>);

// Nodes in fixed-size blocks: growth never copies, so a large document
// needs no transient double allocation.
class NodeStore {
 public:
  std::size_t size() const { return size_; }
  const Node& operator[](std::size_t index) const {
    return blocks_[index >> kShift][index & kMask];
  }
  std::size_t append(const Node* nodes, std::size_t n);

 private:
  static constexpr std::size_t kShift = 14;
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kBlock - 1;
  std::vector<std::unique_ptr<Node[]>> blocks_;
  std::size_t size_ = 0;
};

// Backing bytes for strings that held escapes (the others point into the
// source text).
class StringArena {
 public:
  // Room for at least n bytes; commit(used) after writing.
  char* reserve(std::size_t n);
  void commit(std::size_t used) { used_ += used; }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

class Document {
 public:
  const Node& root() const { return root_; }
  const Node& child(const Node& container, std::size_t i) const {
    return nodes_[container.first + i];
  }
  static std::string_view text(const Node& string_node) {
    return {string_node.str, string_node.count};
  }

 private:
  friend class Reader;
  NodeStore nodes_;
  StringArena arena_;
  Node root_{};
};

// Parses `text` as exactly one JSON value. The document may point into
// `text`, which must outlive it. The error is a description naming the
// line and column of the fault.
Result<std::unique_ptr<Document>> parse(std::string_view text);

// The nesting depth: 0 for a scalar, 1 for an empty container, else one
// more than the deepest child.
inline std::uint32_t depth(const Document& doc) { return doc.root().depth; }

// Two spaces per level, members in stored order, no final line feed.
std::string write_pretty(const Document& doc);

// The shortest text that reads back as `value`, always with a fraction or
// an exponent (1.5, 100.0, 1e-7, 1.2e20).
std::string format_double(double value);

}  // namespace doroze::jsondoc
