#pragma once
// JSON text, written fast: strings are scanned sixteen bytes at a time (json_scan.hpp) and
// copied in runs by the one escaper every writer uses, and a reply that holds one large text
// (rendered HTML, a document's own text) is built in that text's own buffer instead of a second
// one. The text is byte for byte what the JSON library writes (non-ASCII kept as UTF-8, an
// invalid UTF-8 sequence replaced by U+FFFD), only faster.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/json.hpp"

namespace doroze {

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// Appends the compact text of `value`.
void append_compact(std::string& out, const Json& value);

// The compact text of `value`, which it may take apart: its largest text is moved out and the
// answer is written around it, in its buffer when that has room.
std::string compact_consuming(Json&& value);

// A value already written as compact JSON text: a command's answer on its way to the wire.
struct CompactJson {
  std::string text;
};

// The two layouts of JSON text: stored files are written Pretty (two-space indentation, ": "
// after a key, no final line break), the wire Compact (no whitespace between tokens).
struct Pretty {};
struct Compact {};

// Writes JSON text value by value (the writer interface of the field-table codec,
// support/codec.hpp), in exactly the bytes the JSON library's serializer gives the tree of the
// same values in that layout, so a record is written without building the tree first. A key
// precedes each member's value; containers are closed in the order they were opened. Strings
// go through append_json_string; floating-point numbers are handed to the library itself.
//
// Compact only: a text handed over as an rvalue is moved, not copied. The first of at least
// 64 KiB is held aside and the answer is written around it, in its own buffer when that has
// room (as compact_consuming does).
template <class Layout>
class TextWriter {
  static_assert(std::is_same_v<Layout, Pretty> || std::is_same_v<Layout, Compact>);

 public:
  // `expected_bytes` reserves the text's room at once: growing a large text step by step costs
  // more than writing it.
  explicit TextWriter(std::size_t expected_bytes = 0) { out_.reserve(expected_bytes); }
  // Writes after what `buffer` holds, in the room it was given.
  explicit TextWriter(std::string buffer) : out_(std::move(buffer)) {}

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void floating(double value);
  // A number already written as JSON text (a document's own form of it).
  void number_text(std::string_view digits);
  void string(std::string_view text);
  void string(std::string&& text);
  void begin_object(std::size_t members);
  void key(std::string_view key);
  void end_object();
  void begin_array(std::size_t elements);
  void end_array();

  std::string take();

 private:
  void before_value();
  void close_container();
  void newline(std::size_t depth);

  std::string out_;                  // the text, without the held text
  std::optional<std::string> held_;  // Compact: the large text moved in, written at hole_
  std::size_t hole_ = 0;
  std::string empty_;  // per open container: 1 while nothing is written in it yet
  bool after_key_ = false;
};

extern template class TextWriter<Pretty>;
extern template class TextWriter<Compact>;

// The bytes append_json_string adds for `text`, quotes included.
std::size_t json_string_size(std::string_view text);

// Room for a text of `size` bytes that will be answered: its escapes and what stands around it
// in the answer, so that compact_consuming writes the answer in the text's own buffer. Only
// bytes written take memory; the rest of the room is address space.
constexpr std::size_t answer_room(std::size_t size) { return size + size / 2 + 64 * 1024; }

// A copy of `text` with that room.
std::string answer_text(std::string_view text);

}  // namespace doroze
