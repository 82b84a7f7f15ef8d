#pragma once
// Trimming by the Unicode White_Space property (ICU's), the one rule every reader of text uses.

#include <string_view>

namespace doroze::text {

// Trim characters with the White_Space property; U+FEFF (the byte-order mark) and U+200B are
// not white space. `text` must be valid UTF-8.
// Whether `c` has the White_Space property.
bool is_white_space(char32_t c);

std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

}  // namespace doroze::text
