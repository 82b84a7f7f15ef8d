#pragma once
// A value of a document's frontmatter block, written and read by one rule for the document
// viewer, the feeds' article listing and the article writer.
//
// Written: between double quotes; a double quote inside is preceded by a backslash, and a run of
// backslashes that stands before a double quote (an inner one, or the closing one) is doubled.
// Every other backslash is written as it is, so "C:\dir" and "a\b" read the same in any reader.
//
// Read: trimmed of white space. A double-quoted value ends at its first double quote that is not
// escaped (n backslashes before a quote are n/2 backslashes; an odd n makes the quote part of
// the value), and what the quotes hold is the value exactly, spaces, single quotes, "#", ":" and
// "---" included. A single-quoted value holds what its quotes hold, '' read as one quote. Any
// other value (unquoted, or quotes that do not close where the value ends) is read as files
// written before have always been read: outer double quotes, then outer single quotes, taken off
// (any number at each end), \" inside double quotes read as a quote.

#include <string>
#include <string_view>
#include <vector>

namespace doroze {

// Outer double quotes, then outer single quotes, taken off (any number at each end).
std::string_view strip_outer_quotes(std::string_view text);

// `raw` is the rest of a "key:" line; it must be valid UTF-8.
std::string read_frontmatter_value(std::string_view raw);

// The text between the quotes of a written value: quotes escaped, backslash runs before a quote
// (or the value's end) doubled.
std::string escape_frontmatter_text(std::string_view value);

// The value written: between double quotes, escaped.
std::string quoted_frontmatter_value(std::string_view value);

// An inline list ("[a, "b, c", 'd']"): the outer square brackets taken off, the items split at
// the commas that stand outside quotes, each read as a value; empty items are dropped.
std::vector<std::string> read_frontmatter_list(std::string_view text);

}  // namespace doroze
