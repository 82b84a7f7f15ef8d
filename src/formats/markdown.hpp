#pragma once
// The Markdown format's parser: frontmatter, HTML with heading ids, and the table of contents.

#include <string_view>

#include "formats/parsed_content.hpp"
#include "support/result.hpp"

namespace doroze {

// Parses a document whose bytes have already been checked as UTF-8; answers the Markdown
// variant. `writable`, when given, holds the same bytes as `text`, which the parse may then
// change instead of copying them.
Result<ParsedContent> parse_markdown(std::string_view text, char* writable = nullptr);

}  // namespace doroze
