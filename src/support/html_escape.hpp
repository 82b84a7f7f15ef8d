#pragma once
// Escaping text for HTML: the one place that writes & < > and " as entities.

#include <string>
#include <string_view>

namespace doroze {

// Appends `text` with & < > and the double quote replaced by their entities, so it can stand
// in element content and in double-quoted attribute values. The single quote is kept.
void append_html_escaped(std::string& out, std::string_view text);

std::string escape_html(std::string_view text);

}  // namespace doroze
