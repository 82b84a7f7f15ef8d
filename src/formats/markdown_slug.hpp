#pragma once

#include <string>
#include <string_view>

namespace doroze {

// The anchor id of a heading: the text lower-cased by the full Unicode
// mapping, every run of characters that are neither alphabetic nor numeric
// turned into one hyphen, no hyphen at either end. "Hello, World!" gives
// "hello-world"; a text without letters or digits gives "".
std::string heading_slug(std::string_view text);

}  // namespace doroze
