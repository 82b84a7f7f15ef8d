#pragma once
// Checks that a text begins with one well-formed YAML 1.1 document, building its generic
// value (scalars, sequences, mappings, tagged values) and dropping it again. Reading stops
// where a second document begins: valid YAML is never refused for holding more.

#include <string_view>

#include "support/result.hpp"

namespace doroze::yaml {

// Containers may nest this deep, aliases expanded.
inline constexpr std::size_t kMaxDepth = 128;

// Fails, with a description, on: no document, a syntax error in the first, a mapping
// holding the same key twice, an alias without its anchor, nesting deeper than kMaxDepth,
// and aliases that would expand the document far beyond its own size.
Result<void> check_first_document(std::string_view text);

}  // namespace doroze::yaml
