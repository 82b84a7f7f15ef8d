#pragma once
// JSON as this program stores and sends it: members keep their declaration order, stored files
// are read strictly and written pretty-printed with two spaces.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace doroze {

using Json = nlohmann::ordered_json;

// Arrays and objects may nest this deep; one level more is refused before anything is built.
// Values are copied and compared by recursion, so no value read from outside may be deeper.
inline constexpr std::size_t kMaxJsonNesting = 128;

// Why a JSON text was refused, and where.
struct JsonFault {
  enum class Kind { kSyntax, kNumberRange, kTooDeep, kRepeatedKey, kTooLarge };
  Kind kind = Kind::kSyntax;
  std::size_t byte = 0;  // the offending byte (the opening bracket for kTooDeep)
  std::string message;   // the library's message, or ours for the last two kinds
};

struct JsonReading {
  // A key given twice in one object keeps its first place and its last value (as browsers
  // write their own files); otherwise it is a fault.
  bool repeated_keys_keep_last = false;
  // The memory the tree may take, counted as it is built (values, keys and texts); reading
  // stops with a kTooLarge fault past it. 0 sets no budget.
  std::size_t max_bytes = 0;
  // An array may hold this many elements; at one more, reading stops there and the tree is
  // what was read up to it (`cut`). 0 sets no limit.
  std::size_t max_array_elements = 0;
};

// The one JSON reader: text to a tree without recursion, objects read in time linear in their
// keys, nesting beyond kMaxJsonNesting refused, the tree's memory within its budget. Nothing after
// the value but whitespace. The text is not checked for UTF-8 here (parse_strict does).
struct JsonTree {
  Json value;
  std::optional<JsonFault> fault;
  bool cut = false;  // an array went past its elements: the rest of the text was not read
};
JsonTree read_json_tree(std::string_view text, JsonReading reading = {});

// Parses one JSON document and refuses what the library alone would accept: a leading
// byte-order mark, a key given twice in one object, invalid UTF-8 and anything after the value;
// and nesting deeper than kMaxJsonNesting.
Result<Json> parse_strict(std::string_view text);

// Two-space indentation, no final line break, non-ASCII written as UTF-8.
std::string to_pretty(const Json& value);

// No whitespace between tokens. The moving form gives the same text without copying the
// value's largest text. Values are written without their tree by TextWriter
// (support/json_text.hpp).
std::string to_compact(const Json& value);
std::string to_compact(Json&& value);

// A 32-bit float as the shortest decimal that reads back as the same float (0.8f is 0.8).
Json f32_json(float value);

// A short description of a JSON value's type, for error texts ("a string", "null", ...).
std::string json_kind(const Json& value);

}  // namespace doroze
