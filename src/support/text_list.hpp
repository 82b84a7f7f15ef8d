#pragma once
// A list of texts kept in one buffer: an item costs its bytes and four bytes of offset, where a
// std::string costs 32 before any text. For lists of many short items built from untrusted input
// (the cells of a table, 20 million empty ones in a 20 MB line of commas), whose answer must stay
// within a small multiple of its size. Written and described as a list of strings.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/codec.hpp"

namespace doroze {

class TextList {
 public:
  TextList() = default;
  TextList(std::initializer_list<std::string_view> items) {
    for (const std::string_view item : items) push_back(item);
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::uint32_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(start, ends_[i] - start);
  }
  std::string_view back() const { return (*this)[size() - 1]; }

  void push_back(std::string_view item) {
    begin_item().append(item);
    end_item();
  }
  // Builds an item in place: what is appended to the answer of begin_item() until end_item() is
  // the item's text.
  std::string& begin_item() { return text_; }
  void end_item() {
    if (text_.size() > UINT32_MAX) throw std::length_error("a list of texts over 4 GiB");
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  void clear() {
    text_.clear();
    ends_.clear();
  }

  std::vector<std::string> to_vector() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
    return out;
  }
  bool operator==(const TextList& other) const = default;

 private:
  std::string text_;                 // the items, one after the other
  std::vector<std::uint32_t> ends_;  // where each item ends in text_
};

template <>
struct Codec<TextList> {
  static TypeRef type(TypeCollection& types) {
    return Codec<std::vector<std::string>>::type(types);
  }
  template <class Out>
  static void write(const TextList& list, Out& out) {
    out.begin_array(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) out.string(list[i]);
    out.end_array();
  }
  static Fault read(const Json& value, TextList& out) {
    std::vector<std::string> items;
    if (auto fault = Codec<std::vector<std::string>>::read(value, items)) return fault;
    out.clear();
    for (const std::string& item : items) out.push_back(item);
    return std::nullopt;
  }
};

}  // namespace doroze
