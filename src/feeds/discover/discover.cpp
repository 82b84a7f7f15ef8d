#include "feeds/discover/discover.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "feeds/fetch/media_type.hpp"
#include "feeds/html/charset.hpp"
#include "feeds/html/dom.hpp"
#include "feeds/html/spaces.hpp"
#include "feeds/parse/feed_document.hpp"
#include "feeds/url/url.hpp"
#include "support/ascii.hpp"
#include "support/byte_order_mark.hpp"
#include "support/trim.hpp"

namespace doroze {
namespace {

// The fixed tables, tried in this order. Searched texts are lower case: the searches run over
// the page with A-Z lowered.
constexpr std::array<std::string_view, 4> kFeedContentTypeMarkers = {"xml", "rss", "atom",
                                                                     "feed+json"};
// The local names of feed roots (RSS 2.0, RSS 0.9 and 1.0, Atom).
constexpr std::array<std::string_view, 3> kFeedRoots = {"rss", "RDF", "feed"};
// Link types that name a feed, and those that may lead to one (a JSON Feed served as JSON, an
// RSS feed called XML) and are fetched to see.
constexpr std::array<std::string_view, 3> kFeedLinkTypes = {
    "application/rss+xml", "application/atom+xml", "application/feed+json"};
constexpr std::array<std::string_view, 4> kMaybeFeedLinkTypes = {
    "application/json", "text/xml", "application/xml", "application/rdf+xml"};
// How many such links one page may make discovery fetch.
constexpr std::size_t kMaxCandidateLinks = 3;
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

// Whether a body reads as a feed, whatever it was served as: after white space, comments,
// processing instructions (the XML declaration too) and a doctype, its root is an RSS, RDF or
// Atom root; or it is a JSON object (which the parser takes only as a JSON Feed).
bool begins_like_a_feed(std::string_view text) {
  text = without_byte_order_mark(text);
  text = text::trim_start(text);
  if (text.starts_with("{")) return true;
  for (bool before_root = true; before_root;) {
    before_root = false;
    static constexpr std::pair<std::string_view, std::string_view> kBeforeRoot[] = {
        {"<!--", "-->"}, {"<?", "?>"}, {"<!", ">"}};
    for (const auto& [open, close] : kBeforeRoot) {
      if (!text.starts_with(open)) continue;
      const std::size_t end = text.find(close, open.size());
      if (end == std::string_view::npos) return false;
      text = text::trim_start(text.substr(end + close.size()));
      before_root = true;
      break;
    }
  }
  if (!text.starts_with("<")) return false;
  // The root's local name, after any prefix.
  std::size_t end = 1;
  while (end < text.size() && !html::is_html_space(text[end]) && text[end] != '>' &&
         text[end] != '/')
    ++end;
  std::string_view name = text.substr(1, end - 1);
  if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
    name.remove_prefix(colon + 1);
  }
  for (std::string_view root : kFeedRoots) {
    if (name == root) return true;
  }
  return false;
}

// What discovery reads of a page: its title, its base address and its link elements, with
// their attributes as the HTML parser reads them (character references decoded, any quoting).
struct PageHead {
  std::optional<std::string> title;
  std::optional<std::string> base_href;  // the first <base href>
  struct Link {
    std::string rel;  // lower case
    std::string type;
    std::string href;
    std::optional<std::string> title;
    bool in_head = false;
  };
  std::vector<Link> links;
};

bool inside(const html::Document& doc, html::NodeId n, GumboTag tag) {
  for (html::NodeId up = doc.parent(n); up != html::kNoNode; up = doc.parent(up)) {
    if (doc.has_tag(up, tag)) return true;
  }
  return false;
}

PageHead read_page_head(std::string_view html) {
  const html::Document doc = html::Document::parse(html);
  PageHead head;
  std::optional<std::string> body_title;
  const html::NodeId root = doc.root();
  for (html::NodeId n = root; n != html::kNoNode; n = doc.next_in(n, root)) {
    // The page's title, never an icon's (an SVG's own <title>); the head's before any other.
    if (doc.has_tag(n, GUMBO_TAG_TITLE) && !inside(doc, n, GUMBO_TAG_SVG)) {
      auto& slot = inside(doc, n, GUMBO_TAG_HEAD) ? head.title : body_title;
      if (!slot) {
        std::string title = html::collapse_html_spaces(doc.text_content(n));
        if (!title.empty()) slot = std::move(title);
      }
    }
    if (!head.base_href && doc.has_tag(n, GUMBO_TAG_BASE)) {
      if (auto href = doc.attribute(n, "href")) head.base_href = std::string(*href);
    }
    if (!doc.has_tag(n, GUMBO_TAG_LINK)) continue;
    PageHead::Link link{ascii_lower(doc.attribute_or_empty(n, "rel")),
                        std::string(doc.attribute_or_empty(n, "type")),
                        std::string(doc.attribute_or_empty(n, "href")), std::nullopt,
                        doc.has_tag(doc.parent(n), GUMBO_TAG_HEAD)};
    if (auto title = doc.attribute(n, "title")) link.title = std::string(*title);
    head.links.push_back(std::move(link));
  }
  if (!head.title) head.title = std::move(body_title);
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

// Whether a link's relation lets it announce a feed: alternate (or feed), or none at all.
bool announces_a_feed(const PageHead::Link& link) {
  if (link.href.empty()) return false;
  if (has_token(link.rel, "alternate") || has_token(link.rel, "feed")) return true;
  return html::collapse_html_spaces(link.rel).empty();
}

std::optional<std::string> page_icon(std::string_view page_url, std::string_view base,
                                     const PageHead& head) {
  for (const PageHead::Link& link : head.links) {
    if (link.in_head && has_token(link.rel, "icon") && !link.href.empty()) {
      return resolve_href(base, link.href);
    }
  }
  auto fallback = default_favicon_url(page_url);
  if (fallback && fallback->empty()) return std::nullopt;
  return fallback;
}

// A page as discovery reads it: its classification from what it says itself, and the feed
// links whose type alone does not tell whether they lead to a feed (JSON, XML, RDF), resolved,
// in document order, for the caller to look at.
struct PageReading {
  UrlInspection classified;
  struct Candidate {
    std::string url;
    std::optional<std::string> title;
  };
  std::vector<Candidate> candidates;
};

PageReading read_page(std::string_view page_url, std::string_view html) {
  PageHead head = read_page_head(html);
  // Relative addresses resolve against the page's <base href>, itself resolved against the page.
  const std::string base =
      head.base_href ? resolve_href(page_url, *head.base_href) : std::string(page_url);
  std::optional<std::string> icon = page_icon(page_url, base, head);
  for (std::string_view type : kFeedLinkTypes) {
    for (PageHead::Link& link : head.links) {
      if (media_type_essence(link.type) != type || !announces_a_feed(link)) continue;
      return {inspection::PageWithFeed{std::string(page_url), resolve_href(base, link.href),
                                       std::move(link.title), std::move(icon)},
              {}};
    }
  }
  PageReading reading{inspection::PageOnly{std::string(page_url), std::move(head.title), icon}, {}};
  for (PageHead::Link& link : head.links) {
    const std::string type = media_type_essence(link.type);
    const bool maybe = std::find(kMaybeFeedLinkTypes.begin(), kMaybeFeedLinkTypes.end(), type) !=
                       kMaybeFeedLinkTypes.end();
    if (!maybe || !has_token(link.rel, "alternate") || link.href.empty()) continue;
    if (reading.candidates.size() == kMaxCandidateLinks) break;
    reading.candidates.push_back({resolve_href(base, link.href), std::move(link.title)});
  }
  return reading;
}

Result<FeedDocument> parse_body_as_feed(const HttpClient& client, const HttpResponse& response) {
  const auto base = Url::parse(response.url);
  const std::optional<std::string> charset =
      response.content_type ? content_type_charset(*response.content_type) : std::nullopt;
  return parse_feed(response.body, base ? &*base : nullptr, charset, client.options().reading.feed);
}

// The feed at `url` when it answers 2xx with a body the parser takes as a feed.
std::optional<FeedDocument> fetch_as_feed(const HttpClient& client, const std::string& url) {
  HttpResult answer = client.get(url, nullptr, 0, FetchKind::Feed);
  const auto* response = std::get_if<HttpResponse>(&answer);
  if (response == nullptr || response->status < 200 || response->status > 299) return std::nullopt;
  const std::string text = decode_body_text(response->body, response->content_type);
  if (!begins_like_a_feed(text)) return std::nullopt;
  auto feed = parse_body_as_feed(client, *response);
  if (!feed) return std::nullopt;
  return std::move(*feed);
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
    if (auto feed = fetch_as_feed(client, probe)) {
      return inspection::PageWithFeed{found.url, probe, std::move(feed->title), found.favicon_url};
    }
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
  return read_page(page_url, html).classified;
}

namespace {

// A page's answer: its own feed link, else the first of its links that may lead to a feed and
// does, else the first of the origin's usual feed paths that answers with a feed.
UrlInspection page_answer(const HttpClient& client, const Url& address, std::string_view url,
                          std::string_view text) {
  PageReading page = read_page(url, text);
  const auto* only = std::get_if<inspection::PageOnly>(&page.classified);
  if (only == nullptr) return std::move(page.classified);
  for (PageReading::Candidate& candidate : page.candidates) {
    if (auto feed = fetch_as_feed(client, candidate.url)) {
      return inspection::PageWithFeed{
          only->url, std::move(candidate.url),
          candidate.title ? std::move(candidate.title) : std::move(feed->title), only->favicon_url};
    }
  }
  if (auto probed = probe_origin(client, address, *only)) return std::move(*probed);
  return std::move(page.classified);
}

UrlInspection inspect(const HttpClient& client, std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return inspection::Invalid{"Invalid URL: " + parsed.error()};

  HttpResult answer = client.get(parsed->href(), nullptr, 0, FetchKind::Page);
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
  return page_answer(client, *parsed, url, text);
}

}  // namespace

UrlInspection discover_url(const HttpClient& client, std::string_view url) {
  // The page, its feed links and the probes take one operation's time in all.
  const std::chrono::milliseconds budget = client.options().reading.time.operation;
  return fitted(inspect(client.until(std::chrono::steady_clock::now() + budget, budget), url));
}

}  // namespace doroze
