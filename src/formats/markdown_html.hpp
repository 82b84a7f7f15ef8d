#pragma once

#include <md4c.h>

#include <string>
#include <string_view>

namespace doroze::markdown {

// Appends text escaped for HTML content and double-quoted attribute values
// (& < > "), with footnote markers written as the "[" they stand for and the
// byte that flags a note of several blocks dropped.
void append_escaped(std::string& out, std::string_view text);

// Appends text verbatim but for footnote markers ("[") and note flags (dropped).
void append_unmarked(std::string& out, std::string_view text);

// Appends an attribute value of the library (an address or a title) decoded
// and escaped.
void append_attribute(std::string& out, const MD_ATTRIBUTE& attribute);

}  // namespace doroze::markdown
