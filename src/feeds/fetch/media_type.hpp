#pragma once
// What kind of document an HTTP answer is, told as a browser tells it: from the Content-Type
// when it names one, from the first bytes (the signatures of the MIME Sniffing Standard) when
// it names none or only says "some bytes". Only HTML and XHTML are pages; the rest is media or
// a file that a reader links to rather than reads.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace doroze {

enum class BodyKind { Html, Audio, Video, Image, Pdf, Other };

// How many first bytes the sniffing looks at.
inline constexpr std::size_t kSniffBytes = 1024;

// The type and subtype of a Content-Type value, lower-cased and without parameters
// ("text/html"); empty when the value names none.
std::string media_type_essence(std::string_view content_type);

// What the Content-Type alone says; none when the bytes must decide (no type, an unknown one,
// application/octet-stream) or must confirm it (an HTML type: a server that calls an MP3 a page
// is not believed).
std::optional<BodyKind> kind_from_content_type(std::optional<std::string_view> content_type);

// The kind of an answer from its Content-Type and its first bytes (up to kSniffBytes).
BodyKind classify_answer(std::optional<std::string_view> content_type,
                         std::string_view first_bytes);

}  // namespace doroze
