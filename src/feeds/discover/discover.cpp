#include "feeds/discover/discover.hpp"

#include <array>
#include <vector>

#include "feeds/extract/page_text.hpp"
#include "feeds/fetch/media_type.hpp"
#include "feeds/html/charset.hpp"
#include "feeds/html/dom.hpp"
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
constexpr std::array<std::string_view, 3> kFeedLinkTypes = {
    "application/rss+xml", "application/atom+xml", "application/feed+json"};
constexpr std::array<std::string_view, 6> kProbePaths = {"/rss.xml",  "/feed", "/feed/rss",
                                                         "/atom.xml", "/rss",  "/feed.xml"};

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

// What discovery reads of a page: its title and the link elements of its head, with their
// attributes as the HTML parser reads them (character references decoded, any quoting).
struct PageHead {
  std::optional<std::string> title;
  struct Link {
    std::string rel;  // lower case
    std::string type;
    std::string href;
    std::optional<std::string> title;
  };
  std::vector<Link> links;
};

PageHead read_page_head(std::string_view html) {
  // Only the head is parsed when its end can be found.
  const std::size_t head_end = feeds::find_ignoring_case(html, "</head>");
  if (head_end != std::string_view::npos) html = html.substr(0, head_end + 7);
  const html::Document doc = html::Document::parse(html);
  PageHead head;
  const html::NodeId root = doc.root();
  for (html::NodeId n = root; n != html::kNoNode; n = doc.next_in(n, root)) {
    if (!head.title && doc.has_tag(n, GUMBO_TAG_TITLE)) {
      std::string title = html::collapse_html_spaces(doc.text_content(n));
      if (!title.empty()) head.title = std::move(title);
    }
    if (!doc.has_tag(n, GUMBO_TAG_LINK) || !doc.has_tag(doc.parent(n), GUMBO_TAG_HEAD)) continue;
    PageHead::Link link{ascii_lower(doc.attribute_or_empty(n, "rel")),
                        std::string(doc.attribute_or_empty(n, "type")),
                        std::string(doc.attribute_or_empty(n, "href")), std::nullopt};
    if (auto title = doc.attribute(n, "title")) link.title = std::string(*title);
    head.links.push_back(std::move(link));
  }
  return head;
}

bool has_token(std::string_view list, std::string_view token) {
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && html::is_html_space(list[at])) ++at;
    std::size_t end = at;
    while (end < list.size() && !html::is_html_space(list[end])) ++end;
    if (list.substr(at, end - at) == token) return true;
    at = end;
  }
  return false;
}

std::optional<std::string> page_icon(std::string_view page_url, const PageHead& head) {
  for (const PageHead::Link& link : head.links) {
    if (has_token(link.rel, "icon") && !link.href.empty()) return resolve_href(page_url, link.href);
  }
  auto fallback = default_favicon_url(page_url);
  if (fallback && fallback->empty()) return std::nullopt;
  return fallback;
}

Result<FeedDocument> parse_body_as_feed(const HttpClient& client, const HttpResponse& response) {
  const auto base = Url::parse(response.url);
  const std::optional<std::string> charset =
      response.content_type ? content_type_charset(*response.content_type) : std::nullopt;
  return parse_feed(response.body, base ? &*base : nullptr, charset, client.options().reading.feed);
}

// The texts an answer shows cut to their lengths, as a feed's own are when it is read.
UrlInspection fitted(UrlInspection inspection) {
  if (auto* feed = std::get_if<inspection::Feed>(&inspection)) {
    cap_text(feed->title, kMaxNameBytes);
    cap_text(feed->description, kMaxDescriptionBytes);
  } else if (auto* page = std::get_if<inspection::PageWithFeed>(&inspection)) {
    cap_text(page->feed_title, kMaxNameBytes);
  } else if (auto* only = std::get_if<inspection::PageOnly>(&inspection)) {
    cap_text(only->title, kMaxNameBytes);
  }
  return inspection;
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
    auto feed = parse_body_as_feed(client, *response);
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
  // The port too: the icon is the one of the server that answered.
  const std::string port = parsed->port() ? ":" + std::to_string(*parsed->port()) : "";
  return parsed->scheme() + "://" + parsed->host() + port + "/favicon.ico";
}

UrlInspection classify_page(std::string_view page_url, std::string_view html) {
  PageHead head = read_page_head(html);
  std::optional<std::string> icon = page_icon(page_url, head);
  for (std::string_view type : kFeedLinkTypes) {
    for (PageHead::Link& link : head.links) {
      if (media_type_essence(link.type) != type || link.href.empty()) continue;
      return inspection::PageWithFeed{std::string(page_url), resolve_href(page_url, link.href),
                                      std::move(link.title), std::move(icon)};
    }
  }
  return inspection::PageOnly{std::string(page_url), std::move(head.title), std::move(icon)};
}

namespace {

UrlInspection inspect(const HttpClient& client, std::string_view url) {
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
  const std::string text = decode_html_page(response.body, response.content_type);

  bool announced_as_feed = false;
  for (std::string_view marker : kFeedContentTypeMarkers) {
    announced_as_feed = announced_as_feed || content_type.find(marker) != std::string::npos;
  }
  if (announced_as_feed || begins_like_a_feed(text)) {
    if (auto feed = parse_body_as_feed(client, response)) {
      return feed_answer(url, std::move(*feed));
    }
    // A body announced as a feed that does not parse is answered as a page, without probing.
    if (announced_as_feed) return classify_page(url, text);
  }
  UrlInspection page = classify_page(url, text);
  if (const auto* only = std::get_if<inspection::PageOnly>(&page)) {
    if (auto probed = probe_origin(client, *parsed, *only)) return std::move(*probed);
  }
  return page;
}

}  // namespace

UrlInspection discover_url(const HttpClient& client, std::string_view url) {
  return fitted(inspect(client, url));
}

}  // namespace doroze
