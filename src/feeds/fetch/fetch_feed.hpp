#pragma once
// Fetching one feed: its address through the shared client, the whole body, the feed parser,
// and the reduction to the four facts per entry that the rest of the feed code keeps.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/fetch/http_client.hpp"
#include "feeds/parse/feed_document.hpp"
#include "support/result.hpp"

namespace doroze {

struct FeedEntry {
  std::string title;  // "Untitled" when the entry has none
  // The first page link (feed_document.hpp) that is a web address (http or https), in its
  // normalised form.
  std::optional<std::string> link;
  std::optional<std::string> author;  // the first author's name
  // Publication time, else update time, as RFC 3339 in UTC ("2024-03-05T10:00:00.5+00:00").
  std::optional<std::string> date;
  // The feed's own name for the entry (guid, atom:id, JSON Feed id); absent when it has none.
  // Entries with different ids are different entries, even when they share a link. An id the
  // feed gives to entries of different links or titles is joined with the entry's link and
  // title, one line each, so that they stay apart too.
  std::optional<std::string> id = std::nullopt;
  // The entry's own text as HTML (content, else summary): what is stored when its page cannot
  // be had.
  std::optional<std::string> content = std::nullopt;
};

struct ParsedFeed {
  std::string title;                // "Untitled Feed" when the feed has none
  std::optional<std::string> link;  // the site: the first page link's href
  std::vector<FeedEntry> entries;   // in document order
};

// The text form of an entry's date: UTC, "+00:00", and a fraction of 3, 6 or 9 digits only when
// it is not zero.
std::string feed_date_text(const UtcMoment& instant);

// Reduces a parsed document, moving its texts.
ParsedFeed reduce_feed(FeedDocument&& document);

// GET `url` (passed to the client as it is), whatever the status, and parse the body. Errors:
// "Failed to fetch feed: {}", "Failed to read response: {}", "Failed to parse feed: {}".
Result<ParsedFeed> fetch_feed(const HttpClient& client, std::string_view url);

}  // namespace doroze
