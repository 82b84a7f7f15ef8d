#pragma once
// Texts the feed code takes from HTML without keeping its tree (meta values, titles, feed titles
// given as HTML), read by the HTML parser: character references (&amp;, &#039;, &eacute;, the
// legacy ones without ";") decoded as it decodes them, every named reference of HTML5 known.

#include <string>
#include <string_view>

namespace doroze::html {

// The value as the parser reads it inside a quoted attribute.
std::string decode_attribute_value(std::string_view value);

// The text as the parser reads it between tags (markup in it stays text).
std::string decode_text(std::string_view text);

// The text a reader sees of an HTML fragment: its tags dropped (scripts and styles with their
// content), references decoded, white space collapsed.
std::string fragment_text(std::string_view html);

}  // namespace doroze::html
