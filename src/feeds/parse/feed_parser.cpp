#include "feeds/parse/feed_document.hpp"
#include "feeds/parse/feed_formats.hpp"
#include "support/ascii.hpp"

namespace doroze {

namespace feed_detail {

std::string_view trim_xml_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string resolve_link(std::string_view href, const Url* base) {
  // An absolute link stays as written; only relative ones are resolved.
  std::size_t i = 0;
  if (!href.empty() && is_ascii_alpha(href[0])) {
    while (i < href.size() &&
           (is_ascii_alnum(href[i]) || href[i] == '+' || href[i] == '-' || href[i] == '.')) {
      ++i;
    }
    if (i < href.size() && href[i] == ':') return std::string(href);
  }
  if (base == nullptr) return std::string(href);
  auto resolved = Url::parse(href, base);
  return resolved ? resolved->href() : std::string(href);
}

}  // namespace feed_detail

Result<FeedDocument> parse_feed(std::string_view bytes, const Url* base,
                                std::optional<std::string_view> declared_charset) {
  // JSON Feed starts with an object; everything else is read as XML.
  std::string_view start = bytes;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  start = feed_detail::trim_xml_space(start);
  if (start.empty()) return fail("the document is empty");
  if (start.front() == '{') return feed_detail::parse_json_feed(start, base);
  return feed_detail::parse_xml_feed(bytes, base, declared_charset);
}

}  // namespace doroze
