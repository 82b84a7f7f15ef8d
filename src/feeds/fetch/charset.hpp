#pragma once
// Text of an HTTP body, decoded as browsers do: a byte-order mark wins, else the charset that
// the Content-Type declares (looked up among the WHATWG encoding labels), else UTF-8. Bytes
// that do not decode become U+FFFD, so decoding itself never fails.

#include <optional>
#include <string>
#include <string_view>

namespace doroze {

// The Standard's name of the encoding a label names ("latin1" gives "windows-1252"); none for
// an unknown label. Surrounding white space and case do not matter.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The charset parameter of a Content-Type value, unquoted; none when there is none.
std::optional<std::string> content_type_charset(std::string_view content_type);

// The body as UTF-8 text.
std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type);

}  // namespace doroze
