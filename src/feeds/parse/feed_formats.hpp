#pragma once
// The readers behind parse_feed, one per family of formats.

#include <optional>
#include <string>
#include <string_view>

#include "feeds/parse/feed_document.hpp"

namespace doroze::feed_detail {

Result<FeedDocument> parse_xml_feed(std::string_view bytes, const Url* base,
                                    std::optional<std::string_view> declared_charset);

// How one XML reading goes: strictly (the first try), or recovering from what is not
// well-formed (the second, only after the first found the document malformed).
enum class XmlReading { Strict, Recovering };
Result<FeedDocument> read_xml_feed(std::string_view bytes, const Url* base, XmlReading reading,
                                   bool* malformed = nullptr);

// An XML document's bytes as libxml2 is given them: white space before the declaration (or the
// root) dropped, and a document that declares no encoding and has no byte-order mark decoded
// from `declared_charset` into UTF-8. Bytes of UTF-16 and UTF-32 are given as they are.
struct PreparedXml {
  std::optional<std::string> storage;  // when the bytes had to change
  std::string_view unchanged;          // else a view of the input
  std::string_view bytes() const { return storage ? std::string_view(*storage) : unchanged; }
};
PreparedXml prepare_xml(std::string_view bytes, std::optional<std::string_view> declared_charset);

// What the recovering reading is given: the document with its bare "&" escaped, and, when it is
// read as UTF-8, its bytes that are no UTF-8 made U+FFFD.
std::string recoverable_text(std::string_view bytes);

// The document with every "&" that starts no character reference nor names an entity the reader
// knows written "&amp;", and HTML's named characters as numeric references (outside comments,
// CDATA sections and processing instructions), as readers take them.
std::string escape_bare_ampersands(std::string_view bytes);
Result<FeedDocument> parse_json_feed(std::string_view text, const Url* base);

// `href` resolved against `base`; unchanged when there is no base or it does not resolve.
std::string resolve_link(std::string_view href, const Url* base);

// Trims XML white space at both ends.
std::string_view trim_xml_space(std::string_view text);

}  // namespace doroze::feed_detail
