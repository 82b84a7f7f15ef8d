#pragma once

// A compact, read-only JSON document for the JSON viewer: strict RFC 8259
// reading with a nesting limit, objects ordered by key (last duplicate
// wins), and the two-space pretty writer that produces the viewer's text.
//
// Every value is one 64-bit word: literals, integers of up to 61 bits and
// strings of the source text are held in the word itself; larger numbers,
// containers and very long strings refer to side tables. A parsed document
// thus takes little more memory than its text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace doroze::jsondoc {

// Arrays and objects may nest this deep; one level more is an error.
inline constexpr std::size_t kMaxNesting = 127;

using Word = std::uint64_t;

// Items in fixed-size blocks: growth never copies, so a large document needs
// no transient double allocation and wastes at most one block.
template <class T>
class BlockStore {
 public:
  std::size_t size() const { return size_; }
  const T& operator[](std::size_t index) const { return blocks_[index >> kShift][index & kMask]; }
  void push_back(const T& item) { append(&item, 1); }
  // Appends n items; answers the index of the first.
  std::size_t append(const T* items, std::size_t n) {
    const std::size_t start = size_;
    for (std::size_t done = 0; done < n;) {
      const std::size_t slot = size_ & kMask;
      if (slot == 0 && (size_ >> kShift) == blocks_.size()) {
        blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
      }
      const std::size_t take = std::min(n - done, kBlock - slot);
      std::copy(items + done, items + done + take, &blocks_[size_ >> kShift][slot]);
      done += take;
      size_ += take;
    }
    return start;
  }

 private:
  static constexpr std::size_t kShift = 14;
  static constexpr std::size_t kBlock = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kBlock - 1;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

class Document {
 public:
  enum class Kind { Null, False, True, UInt, Int, Double, String, Array, Object };

  Word root() const { return root_; }
  Kind kind(Word value) const;
  std::uint64_t uint_value(Word value) const;
  std::int64_t int_value(Word value) const;
  double double_value(Word value) const;
  std::string_view string_value(Word value) const;
  // Arrays: elements; objects: members, each a key word then a value word.
  std::size_t count(Word container) const;
  std::size_t first(Word container) const;
  Word word(std::size_t index) const { return store_[index]; }
  // 0 for a scalar, 1 for an empty container, else one more than the deepest child.
  std::uint32_t depth(Word value) const;

 private:
  friend class Reader;
  struct Container {
    std::uint64_t first;
    std::uint32_t count;
    std::uint32_t depth;
  };
  struct LongString {
    bool in_arena;
    std::uint64_t offset;
    std::uint64_t length;
  };

  std::string_view source_;  // the parsed text; strings without escapes point into it
  std::string arena_;        // the decoded text of strings that held escapes
  BlockStore<Word> store_;
  BlockStore<Container> containers_;
  BlockStore<Word> numbers_;  // integers beyond 61 bits and doubles, as bits
  std::vector<LongString> long_strings_;
  Word root_ = 0;
};

// Parses `text` as exactly one JSON value. The document points into `text`,
// which must outlive it. The error is a description naming the line and
// column of the fault.
Result<std::unique_ptr<Document>> parse(std::string_view text);

// The nesting depth of the whole document.
inline std::uint32_t depth(const Document& doc) { return doc.depth(doc.root()); }

// Two spaces per level, members in stored order, no final line feed.
std::string write_pretty(const Document& doc);

// The shortest text that reads back as `value`, always with a fraction or
// an exponent (1.5, 100.0, 1e-7, 1.2e20). This is not the JSON library's
// form, which the stored files keep (1e-07, 1.2e+20, 1e+15 for 1e15, and
// digits that are not always the shortest): a document's numbers are shown
// in this one.
std::string format_double(double value);

}  // namespace doroze::jsondoc
