#pragma once
// JSON as this program stores and sends it: members keep their declaration order, stored files
// are read strictly and written pretty-printed with two spaces.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace doroze {

using Json = nlohmann::ordered_json;

// Parses one JSON document and refuses what the library alone would accept: a leading
// byte-order mark, a key given twice in one object, invalid UTF-8 and anything after the value.
Result<Json> parse_strict(std::string_view text);

// Two-space indentation, no final line break, non-ASCII written as UTF-8.
std::string to_pretty(const Json& value);

// No whitespace between tokens. The moving form gives the same text without copying the
// value's largest text (support/json_text.hpp).
std::string to_compact(const Json& value);
std::string to_compact(Json&& value);

// A 32-bit float as the shortest decimal that reads back as the same float (0.8f is 0.8).
Json f32_json(float value);

// A short description of a JSON value's type, for error texts ("a string", "null", ...).
std::string json_kind(const Json& value);

}  // namespace doroze
