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

// The description of a picture that is not shown, written in its place as text: trimmed and
// escaped, and where it begins a line (begins_line) the mark that would open a block there
// ("1.", "-", "+", "---") escaped too, so that it never becomes a list, a rule or a heading, nor
// a list inside a list item.
void append_markdown_description(std::string& out, std::string_view description);

// Whether what is written after `text` begins a line's content: since the last line feed there
// are only spaces and the marks of quotes and list items (which an escape read as text would
// not harm).
bool begins_line(std::string_view text);

// The text a Markdown inline source stands for as far as its escapes tell: every backslash
// before ASCII punctuation dropped.
std::string unescaped_markdown_text(std::string_view source);

// Whether a description put in place of a picture would join the text before it (`before` ends
// where the description begins) or after it (`after` begins where it ends), so that a space
// must part them: not at a line's edge, beside white space, after an opening bracket or quote,
// before closing punctuation, nor beside an emphasis mark that encloses it.
bool joins_text_before(std::string_view before);
bool joins_text_after(std::string_view after);

// Which link and image destinations are written: http, https and (for links) mailto addresses,
// and relative references. Tabs and line feeds inside, and controls or spaces around, are
// ignored as a browser ignores them, so "java\tscript:" is refused too.
enum class DestinationUse { Link, Image };
bool is_allowed_destination(std::string_view url, DestinationUse use);

// The address a browser fetches for `url`: tabs and line feeds inside, and controls and spaces
// around, dropped.
std::string browser_address(std::string_view url);

// Whether an address is an http or https one (the scheme in any case).
bool is_web_address(std::string_view url);

// Appends a destination so that the Markdown parser gives back the browser address of `url`:
// spaces, angle brackets, controls and backslashes percent-encoded, parentheses and "&"
// escaped.
void append_markdown_destination(std::string& out, std::string_view url);

// The destination text append_markdown_destination writes for `url`.
std::string markdown_destination(std::string_view url);

}  // namespace doroze::feeds
