#include "feeds/fetch/fetch_feed.hpp"

#include <fmt/format.h>

#include <iostream>
#include <map>
#include <set>
#include <utility>

#include "feeds/html/charset.hpp"
#include "support/time_text.hpp"

namespace doroze {

namespace {

// An entry's address as the rest of the feed code keeps it: parsed as a browser reads it and
// written in its normalised form, and only when it is a web address (http or https), so that no
// other scheme reaches an article's source, a card or a fetch.
std::optional<std::string> web_link(const std::vector<FeedLink>& links) {
  for (const FeedLink& link : links) {
    if (!is_page_link(link)) continue;
    auto url = Url::parse(link.href);
    if (url && (url->scheme() == "http" || url->scheme() == "https")) return url->href();
  }
  return std::nullopt;
}

// An id the feed gives to entries that differ (in link or title) names none of them: a
// generator that writes one guid for every episode would otherwise leave one entry of all. Each
// of those entries is known by the id with its link and title, the same at every reading of the
// feed; an entry listed twice as it is stays one entry.
void tell_apart_shared_ids(std::vector<FeedEntry>& entries) {
  const auto named = [](const FeedEntry& entry) {
    return std::pair{entry.link.value_or(""), entry.title};
  };
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> first_named;
  std::set<std::string, std::less<>> shared;
  for (const FeedEntry& entry : entries) {
    if (!entry.id) continue;
    auto [it, fresh] = first_named.try_emplace(*entry.id, named(entry));
    if (!fresh && it->second != named(entry)) shared.insert(*entry.id);
  }
  for (FeedEntry& entry : entries) {
    if (entry.id && shared.contains(*entry.id)) {
      entry.id = fmt::format("{}\n{}\n{}", *entry.id, entry.link.value_or(""), entry.title);
    }
  }
}

}  // namespace

std::string feed_date_text(const UtcMoment& instant) {
  return rfc3339_utc(instant.seconds, instant.nanoseconds, UtcZone::NumericOffset);
}

ParsedFeed reduce_feed(FeedDocument&& document) {
  ParsedFeed feed;
  feed.title = document.title ? std::move(*document.title) : "Untitled Feed";
  if (const FeedLink* site = first_page_link(document.links)) feed.link = site->href;
  feed.entries.reserve(document.entries.size());
  for (FeedDocumentEntry& parsed : document.entries) {
    FeedEntry entry;
    entry.id = std::move(parsed.id);
    entry.title = parsed.title ? std::move(*parsed.title) : "Untitled";
    entry.link = web_link(parsed.links);
    if (!parsed.authors.empty()) entry.author = std::move(parsed.authors.front());
    if (const auto& when = parsed.published ? parsed.published : parsed.updated) {
      entry.date = feed_date_text(*when);
    }
    entry.content = std::move(parsed.content);
    feed.entries.push_back(std::move(entry));
  }
  tell_apart_shared_ids(feed.entries);
  return feed;
}

Result<ParsedFeed> fetch_feed(const HttpClient& client, std::string_view url) {
  HttpResult answer = client.get(url, nullptr, 0, FetchKind::Feed);
  if (const auto* error = std::get_if<HttpError>(&answer)) {
    return fail(
        (error->kind == HttpError::Read ? "Failed to read response: " : "Failed to fetch feed: ") +
        error->description);
  }
  HttpResponse response = std::get<HttpResponse>(std::move(answer));
  // Relative links in the feed resolve against the address that answered.
  const auto base = Url::parse(response.url);
  const std::optional<std::string> charset =
      response.content_type ? content_type_charset(*response.content_type) : std::nullopt;
  auto document =
      parse_feed(response.body, base ? &*base : nullptr, charset, client.options().reading.feed);
  if (!document) return fail("Failed to parse feed: " + document.error());
  if (document->cut_short) std::cerr << "Feed " << url << ": " << *document->cut_short << "\n";
  return reduce_feed(std::move(*document));
}

}  // namespace doroze
