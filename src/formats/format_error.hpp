#pragma once
// The failures of detection and parsing, as the error texts that opening a document answers.

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace doroze {

// No handler serves the file's extension.
inline constexpr std::string_view kUnsupportedFormat = "unsupported format";

inline Err unsupported_format() { return fail(std::string(kUnsupportedFormat)); }

// The document's own content is malformed for its format.
inline Err parse_error(std::string_view message) {
  return fail("parse error: " + std::string(message));
}

// The bytes are not valid UTF-8.
inline Err encoding_error(std::string_view message) {
  return fail("encoding error: " + std::string(message));
}

}  // namespace doroze
