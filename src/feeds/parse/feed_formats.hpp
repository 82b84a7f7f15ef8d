#pragma once
// The readers behind parse_feed, one per family of formats.

#include "feeds/parse/feed_document.hpp"

namespace doroze::feed_detail {

Result<FeedDocument> parse_xml_feed(std::string_view bytes, const Url* base);
Result<FeedDocument> parse_json_feed(std::string_view text, const Url* base);

// `href` resolved against `base`; unchanged when there is no base or it does not resolve.
std::string resolve_link(std::string_view href, const Url* base);

// Trims XML white space at both ends.
std::string_view trim_xml_space(std::string_view text);

}  // namespace doroze::feed_detail
