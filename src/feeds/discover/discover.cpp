#include "feeds/discover/discover.hpp"

#include <array>

#include "feeds/fetch/charset.hpp"
#include "feeds/html/spaces.hpp"
#include "feeds/parse/feed_document.hpp"
#include "feeds/url/url.hpp"
#include "support/ascii.hpp"
#include "support/trim.hpp"

namespace doroze {
namespace {

// The fixed tables, tried in this order. Searched texts are lower case: the searches run over
// the page with A-Z lowered.
constexpr std::array<std::string_view, 4> kFeedContentTypeMarkers = {"xml", "rss", "atom",
                                                                     "feed+json"};
constexpr std::array<std::string_view, 3> kFeedBodyPrefixes = {"<?xml", "<rss", "<feed"};
constexpr std::array<std::string_view, 3> kIconMarkers = {"rel=\"icon\"", "rel=\"shortcut icon\"",
                                                          "rel='icon'"};
constexpr std::array<std::string_view, 3> kFeedLinkTypes = {
    "application/rss+xml", "application/atom+xml", "application/feed+json"};
constexpr std::array<std::string_view, 6> kProbePaths = {"/rss.xml",  "/feed", "/feed/rss",
                                                         "/atom.xml", "/rss",  "/feed.xml"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTitleEntities = {{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&quot;", "\""},
    {"&#39;", "'"},
    {"&#x27;", "'"},
}};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// The first Content-Type, lowered, when it is printable ASCII (tab allowed); else empty.
std::string normalised_content_type(const std::optional<std::string>& header) {
  if (!header) return {};
  for (char c : *header) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (!(b == '\t' || (b >= 0x20 && b <= 0x7E))) return {};
  }
  return ascii_lower(*header);
}

bool begins_like_a_feed(std::string_view text) {
  const std::string_view start = text::trim_start(text);
  for (std::string_view prefix : kFeedBodyPrefixes) {
    if (start.starts_with(prefix)) return true;
  }
  return false;
}

// The tag around a match: from the last "<link" before it to the first ">" at or after it.
std::string_view tag_around(std::string_view html, std::string_view folded, std::size_t match) {
  std::size_t start = 0;
  if (match > 0) {
    const std::size_t link = folded.rfind("<link", match - 1);
    if (link != std::string_view::npos) start = link;
  }
  const std::size_t close = folded.find('>', match);
  const std::size_t end = close == std::string_view::npos ? html.size() : close + 1;
  return html.substr(start, end - start);
}

std::optional<std::string> page_title(std::string_view html, std::string_view folded) {
  const std::size_t open = folded.find("<title>");
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t from = open + 7;
  const std::size_t close = folded.find("</title>", from);
  if (close == std::string_view::npos) return std::nullopt;
  std::string title(text::trim(html.substr(from, close - from)));
  if (title.empty()) return std::nullopt;
  for (const auto& [entity, text] : kTitleEntities) replace_all(title, entity, text);
  return title;
}

std::optional<std::string> page_icon(std::string_view page_url, std::string_view html,
                                     std::string_view folded) {
  for (std::string_view marker : kIconMarkers) {
    const std::size_t at = folded.find(marker);
    if (at == std::string_view::npos) continue;
    if (auto href = html_attribute(tag_around(html, folded, at), "href")) {
      return resolve_href(page_url, *href);
    }
  }
  auto fallback = default_favicon_url(page_url);
  if (fallback && fallback->empty()) return std::nullopt;
  return fallback;
}

Result<FeedDocument> parse_body_as_feed(const HttpResponse& response) {
  const auto base = Url::parse(response.url);
  return parse_feed(response.body, base ? &*base : nullptr);
}

inspection::Feed feed_answer(std::string_view url, FeedDocument&& feed) {
  return inspection::Feed{std::string(url),
                          feed.title ? std::move(*feed.title) : std::string("Untitled Feed"),
                          std::move(feed.description), default_favicon_url(url)};
}

// Tries the usual feed paths of the page's origin (scheme and host: no port) in order.
std::optional<inspection::PageWithFeed> probe_origin(const HttpClient& client, const Url& page,
                                                     const inspection::PageOnly& found) {
  const std::string origin = page.scheme() + "://" + page.host();
  for (std::string_view path : kProbePaths) {
    const std::string probe = origin + std::string(path);
    HttpResult answer = client.get(probe);
    const auto* response = std::get_if<HttpResponse>(&answer);
    if (response == nullptr || response->status < 200 || response->status > 299) continue;
    const std::string text = decode_body_text(response->body, response->content_type);
    if (!begins_like_a_feed(text)) continue;
    auto feed = parse_body_as_feed(*response);
    if (!feed) continue;
    return inspection::PageWithFeed{found.url, probe, std::move(feed->title), found.favicon_url};
  }
  return std::nullopt;
}

}  // namespace

std::string_view inspection_kind(const UrlInspection& inspection) {
  static constexpr std::array<std::string_view, 4> kNames = {"Feed", "PageWithFeed", "PageOnly",
                                                             "Invalid"};
  return kNames[inspection.index()];
}

std::optional<std::string> html_attribute(std::string_view tag_text, std::string_view name) {
  const std::string folded = ascii_lower(tag_text);
  const std::size_t at = folded.find(ascii_lower(name) + "=");
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + name.size() + 1;
  while (i < tag_text.size() && html::is_html_space(tag_text[i])) ++i;
  if (i >= tag_text.size() || (tag_text[i] != '"' && tag_text[i] != '\'')) return std::nullopt;
  const char quote = tag_text[i];
  const std::size_t close = tag_text.find(quote, i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(tag_text.substr(i + 1, close - i - 1));
}

std::string resolve_href(std::string_view base, std::string_view href) {
  if (href.starts_with("http://") || href.starts_with("https://")) return std::string(href);
  auto base_url = Url::parse(base);
  if (!base_url) return std::string(href);
  auto resolved = Url::parse(href, &*base_url);
  return resolved ? resolved->href() : std::string(href);
}

std::optional<std::string> default_favicon_url(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return std::nullopt;
  return parsed->scheme() + "://" + parsed->host() + "/favicon.ico";
}

UrlInspection classify_page(std::string_view page_url, std::string_view html) {
  const std::string folded = ascii_lower(html);
  std::optional<std::string> icon = page_icon(page_url, html, folded);
  for (std::string_view type : kFeedLinkTypes) {
    const std::size_t at = folded.find(type);
    if (at == std::string::npos) continue;
    const std::string_view tag = tag_around(html, folded, at);
    if (auto href = html_attribute(tag, "href")) {
      return inspection::PageWithFeed{std::string(page_url), resolve_href(page_url, *href),
                                      html_attribute(tag, "title"), std::move(icon)};
    }
  }
  return inspection::PageOnly{std::string(page_url), page_title(html, folded), std::move(icon)};
}

UrlInspection discover_url(const HttpClient& client, std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return inspection::Invalid{"Invalid URL: " + parsed.error()};

  HttpResult answer = client.get(parsed->href());
  if (const auto* error = std::get_if<HttpError>(&answer)) {
    return inspection::Invalid{
        (error->kind == HttpError::Read ? "Failed to read response: " : "Failed to fetch: ") +
        error->description};
  }
  const HttpResponse& response = std::get<HttpResponse>(answer);
  const std::string content_type = normalised_content_type(response.content_type);
  const std::string text = decode_body_text(response.body, response.content_type);

  bool announced_as_feed = false;
  for (std::string_view marker : kFeedContentTypeMarkers) {
    announced_as_feed = announced_as_feed || content_type.find(marker) != std::string::npos;
  }
  if (announced_as_feed || begins_like_a_feed(text)) {
    if (auto feed = parse_body_as_feed(response)) return feed_answer(url, std::move(*feed));
    // A body announced as a feed that does not parse is answered as a page, without probing.
    if (announced_as_feed) return classify_page(url, text);
  }
  UrlInspection page = classify_page(url, text);
  if (const auto* only = std::get_if<inspection::PageOnly>(&page)) {
    if (auto probed = probe_origin(client, *parsed, *only)) return std::move(*probed);
  }
  return page;
}

}  // namespace doroze
