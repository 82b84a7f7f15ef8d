#pragma once
// Compact JSON text, written fast: strings are scanned sixteen bytes at a time (json_scan.hpp)
// and copied in runs, and a reply that holds one large text (rendered HTML, a document's own
// text) is built in that text's own buffer instead of a second one. The text is byte for byte what
// the JSON library writes compactly (non-ASCII kept as UTF-8, an invalid UTF-8 sequence replaced by
// U+FFFD), only faster.

#include <cstddef>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace doroze {

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// Appends the compact text of `value`.
void append_compact(std::string& out, const Json& value);

// The compact text of `value`, which it may take apart: its largest text is moved out and the
// answer is written around it, in its buffer when that has room.
std::string compact_consuming(Json&& value);

// Room for a text of `size` bytes that will be answered: its escapes and what stands around it
// in the answer, so that compact_consuming writes the answer in the text's own buffer. Only
// bytes written take memory; the rest of the room is address space.
constexpr std::size_t answer_room(std::size_t size) { return size + size / 2 + 64 * 1024; }

// A copy of `text` with that room.
std::string answer_text(std::string_view text);

}  // namespace doroze
