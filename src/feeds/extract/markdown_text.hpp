#pragma once
// Putting untrusted text and addresses into Markdown so that they stay text: nothing written
// here can open raw HTML, an autolink, an entity, emphasis or a block of another kind.

#include <string>
#include <string_view>

namespace doroze::feeds {

// Appends text with every character that Markdown could read as syntax escaped. White space runs
// are kept as they are (callers collapse them); line feeds become spaces.
void append_markdown_text(std::string& out, std::string_view text);

// Escapes what would start a block at the beginning of a line ("-", "+", "=", "1.", ...),
// counting from `line_start` in `out`. Call after a line's first text was appended.
void escape_line_start(std::string& out, std::size_t line_start);

// Which link and image destinations are written: http, https and (for links) mailto addresses,
// and relative references. Tabs and line feeds inside, and controls or spaces around, are
// ignored as a browser ignores them, so "java\tscript:" is refused too.
enum class DestinationUse { Link, Image };
bool is_allowed_destination(std::string_view url, DestinationUse use);

// Appends a destination so that the Markdown parser gives back exactly `url`: spaces, angle
// brackets and controls percent-encoded, parentheses, "&" and "\" escaped.
void append_markdown_destination(std::string& out, std::string_view url);

}  // namespace doroze::feeds
