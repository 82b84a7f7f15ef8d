#pragma once
// Percent-encoding ("%2F") of bytes in addresses and request paths.

#include <string>
#include <string_view>

namespace doroze {

// Appends "%XX" for `byte`, with upper-case digits (as browsers and the URL standard write them).
void append_percent_encoded(std::string& out, unsigned char byte);

// The bytes of `text` with every "%XX" decoded; a "%" not followed by two hexadecimal digits
// stays as it is.
std::string percent_decode(std::string_view text);

// The same, for a text shown or matched as UTF-8: byte sequences that are not UTF-8 become
// U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace doroze
