#pragma once
// The texts of feeds as readers show them, whichever format carries them: encodings that could
// not be learnt, HTML written where text is due, base64, and the names of people.

#include <optional>
#include <string>
#include <string_view>

namespace doroze::feed_detail {

// The text itself when it is UTF-8, else with what is not made U+FFFD.
std::string utf8_text(std::string_view text);

// Whether an RSS title holds HTML markup: a tag of the inline elements that titles carry.
bool looks_like_html_markup(std::string_view text);

// Whether the text holds a character reference ("&#x24;", "&#36;", "&eacute;"), which an RSS
// title can carry only as text (escaped, or in CDATA) and readers still decode.
bool holds_character_reference(std::string_view text);

// The bytes of base64 text (white space ignored); none when it is not base64.
std::optional<std::string> decode_base64(std::string_view text);

// "jane@example.com (Jane Doe)" names Jane Doe; any other text is the name itself.
std::string rss_author_name(std::string_view text);

bool is_web_address(std::string_view s);

}  // namespace doroze::feed_detail
