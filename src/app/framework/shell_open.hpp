#pragma once
// Which addresses the system may open for the page (shell open, and the window's refused links).
// The page decides with the same rule on the same parse, the WHATWG URL parser (its `URL`, our
// `Url`): an address is read as a browser reads it and judged by its serialised form, which is
// what gets opened, so "HTTP://x", "http://%31%32%37.0.0.1/" and an address holding a tab are
// opened as the page meant them, never refused here and handled differently there.

#include <optional>
#include <string>
#include <string_view>

namespace doroze {

// The serialised address to open when `url` parses as an http, https, mailto or tel address
// whose serialised form matches the open rule: the scheme, then a word character and at least
// one more character. Anything else, nothing.
std::optional<std::string> shell_open_address(std::string_view url);

}  // namespace doroze
