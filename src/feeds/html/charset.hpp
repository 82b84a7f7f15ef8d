#pragma once
// Text of an HTTP body, decoded as browsers do: a byte-order mark wins, else the charset that
// the Content-Type declares (looked up among the WHATWG encoding labels), else (for an HTML
// page) the charset its first bytes declare, else UTF-8 when the bytes read as UTF-8 and
// Windows-1252 when they do not. A label no encoding answers to counts as no label. Bytes that
// do not decode become U+FFFD, so decoding itself never fails.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace doroze {

// The Standard's name of the encoding a label names ("latin1" gives "windows-1252"); none for
// an unknown label. Surrounding white space and case do not matter.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The charset parameter of a Content-Type value, unquoted; none when there is none.
std::optional<std::string> content_type_charset(std::string_view content_type);

// The encoding of bytes that declare none: UTF-8 when they read as UTF-8 (a stray byte among
// many well-formed sequences too), else Windows-1252, as browsers of Western locales read them.
std::string_view undeclared_encoding(std::string_view bytes);

// The bytes decoded from `encoding` (a name encoding_for_label gives) into UTF-8.
std::string decode_as_encoding(std::string_view bytes, std::string_view encoding);

// The body as UTF-8 text.
std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type);

// How many first bytes of a page the meta prescan looks at.
inline constexpr std::size_t kPrescanBytes = 1024;

// The encoding that a page's first 1,024 bytes declare in a <meta charset> or a <meta
// http-equiv="Content-Type" content="...; charset=..."> element, by the HTML Standard's prescan
// (comments and other tags skipped, attributes read as the parser reads them); none when they
// declare none or name no known encoding. UTF-16 gives UTF-8 (a page that could be read this far
// as ASCII is not UTF-16), x-user-defined gives windows-1252.
std::optional<std::string_view> prescan_meta_charset(std::string_view bytes);

// The text of an HTML page, decoded as browsers decode one: its byte-order mark, else the charset
// the Content-Type declares (when it names a known encoding), else the meta prescan, else the
// undeclared encoding of its bytes.
std::string decode_html_page(std::string_view body, std::optional<std::string_view> content_type);

}  // namespace doroze
