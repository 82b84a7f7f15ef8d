// The feed parser on arbitrary bytes: it answers a feed or a description, never crashes, and
// every text of the reduced feed is valid UTF-8 with a date of the fixed form. Every input is
// also read by the recovering parser (the second reading of a malformed feed) and with a charset
// named by the answer, which the strict reading alone would seldom reach.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/parse/feed_document.hpp"
#include "feeds/parse/feed_formats.hpp"
#include "support/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void require_text(std::string_view text) { require(doroze::check_utf8(text).ok()); }

void require_feed(doroze::Result<doroze::FeedDocument> document) {
  if (!document) {
    require(!document.error().empty());
    return;
  }
  const doroze::ParsedFeed feed = doroze::reduce_feed(std::move(*document));
  require_text(feed.title);
  if (feed.link) require_text(*feed.link);
  for (const doroze::FeedEntry& entry : feed.entries) {
    require_text(entry.title);
    if (entry.link) require_text(*entry.link);
    if (entry.author) require_text(*entry.author);
    if (entry.date) require(entry.date->size() >= 25 && entry.date->ends_with("+00:00"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const doroze::Url base = *doroze::Url::parse("https://fuzz.example/feeds/feed.xml");
  require_feed(doroze::parse_feed(bytes, &base));
  require_feed(doroze::parse_feed(bytes, &base, "iso-8859-1"));
  const doroze::feed_detail::PreparedXml prepared =
      doroze::feed_detail::prepare_xml(bytes, "koi8-r");
  require_feed(doroze::feed_detail::read_xml_feed(
      doroze::feed_detail::recoverable_text(prepared.bytes()), prepared.utf8, &base,
      doroze::feed_detail::XmlReading::Recovering, {}));
  return 0;
}
