#pragma once
// The host of a web address: domains through IDNA (UTS #46 by ICU, with the settings browsers
// use), IPv4 in all the number forms browsers accept ("0x7f.1"), IPv6 with compression, and the
// opaque hosts of other schemes. The result is the host's serialised form.

#include <string>
#include <string_view>

#include "feeds/url/url.hpp"

namespace doroze::url_detail {

struct ParsedHost {
  Url::HostKind kind = Url::HostKind::Empty;
  std::string text;  // serialised: "example.com", "127.0.0.1", "[::1]"
};

// `special` is true for the schemes with domain hosts (http, https, ws, wss, ftp, file).
Result<ParsedHost> parse_host(std::string_view input, bool special);

// Percent-encodes `c` onto `out` when `encode` says so (upper-case hex digits).
void append_percent_encoded(std::string& out, unsigned char c, bool encode);

}  // namespace doroze::url_detail
