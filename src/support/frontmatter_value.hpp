#pragma once
// A value of a document's frontmatter block as the reader shows it, one rule for the document
// viewer and for the feeds' article listing: trimmed; outer double quotes, then outer single
// quotes, are not part of it; inside double quotes a double quote may be written \" (as stored
// articles write one), and the pair reads back as the quote alone.

#include <string>
#include <string_view>

namespace doroze {

// Outer double quotes, then outer single quotes, taken off (any number at each end).
std::string_view strip_outer_quotes(std::string_view text);

// `raw` is the rest of a "key:" line; it must be valid UTF-8.
std::string read_frontmatter_value(std::string_view raw);

}  // namespace doroze
