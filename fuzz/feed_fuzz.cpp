// The feed parser on arbitrary bytes: it answers a feed or a description, never crashes, and
// every text of the reduced feed is valid UTF-8 with a date of the fixed form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/parse/feed_document.hpp"
#include "support/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void require_text(std::string_view text) { require(doroze::check_utf8(text).ok()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const doroze::Url base = *doroze::Url::parse("https://fuzz.example/feeds/feed.xml");
  auto document = doroze::parse_feed(bytes, &base);
  if (!document) {
    require(!document.error().empty());
    return 0;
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
  return 0;
}
