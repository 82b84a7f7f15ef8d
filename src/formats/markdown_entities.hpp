#pragma once
// HTML5 character references: the named table (generated, markdown_entities.cpp) and the
// decoding of "&name;", "&#123;" and "&#x7B;" (markdown_entity_decode.cpp).

#include <optional>
#include <string>
#include <string_view>

namespace doroze::markdown {

// The text of an HTML5 named character reference, looked up by its name
// without '&' and ';' ("amp" gives "&"); none for an unknown name.
std::optional<std::string_view> named_entity(std::string_view name);

// Appends the decoded text of a character reference written "&name;",
// "&#123;" or "&#x7B;". Returns false, appending nothing, when the reference
// is unknown. Code points that cannot be written become U+FFFD.
bool append_decoded_entity(std::string& out, std::string_view reference);

}  // namespace doroze::markdown
