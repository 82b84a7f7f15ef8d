#pragma once

#include <string_view>

namespace doroze::markdown {

// Trimming by the Unicode White_Space property. A byte-order mark is not
// white space. The text must be valid UTF-8.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace doroze::markdown
