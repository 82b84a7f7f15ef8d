#pragma once
// What lies behind a web address: a feed (whatever type it is served as: a feed is known by its
// content), a page that links or hosts a feed, a page alone, or nothing usable. A page's title,
// icon and feed come from the page as the HTML parser reads it, attributes decoded: a feed link
// is any <link> of the page (head or body) that is an alternate (or has no relation) of a feed
// type, an icon a <link> of the head; both resolve against the page's <base href>.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "feeds/fetch/http_client.hpp"
#include "support/codec.hpp"

namespace doroze {

namespace inspection {

struct Feed {
  std::string url;  // as the caller passed it
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> favicon_url;
};

struct PageWithFeed {
  std::string page_url;  // as the caller passed it
  std::string feed_url;
  std::optional<std::string> feed_title;
  std::optional<std::string> favicon_url;
};

struct PageOnly {
  std::string url;  // as the caller passed it
  std::optional<std::string> title;
  std::optional<std::string> favicon_url;
};

struct Invalid {
  std::string reason;
};

}  // namespace inspection

using UrlInspection = std::variant<inspection::Feed, inspection::PageWithFeed, inspection::PageOnly,
                                   inspection::Invalid>;

// On the wire: {"kind": "<variant>", ...the variant's fields in order}, absent texts as null.
constexpr auto describe(Of<inspection::Feed>) {
  using F = inspection::Feed;
  return inline_record<F>("Feed", field("url", &F::url), field("title", &F::title),
                          field("description", &F::description),
                          field("favicon_url", &F::favicon_url));
}

constexpr auto describe(Of<inspection::PageWithFeed>) {
  using P = inspection::PageWithFeed;
  return inline_record<P>("PageWithFeed", field("page_url", &P::page_url),
                          field("feed_url", &P::feed_url), field("feed_title", &P::feed_title),
                          field("favicon_url", &P::favicon_url));
}

constexpr auto describe(Of<inspection::PageOnly>) {
  using P = inspection::PageOnly;
  return inline_record<P>("PageOnly", field("url", &P::url), field("title", &P::title),
                          field("favicon_url", &P::favicon_url));
}

constexpr auto describe(Of<inspection::Invalid>) {
  using I = inspection::Invalid;
  return inline_record<I>("Invalid", field("reason", &I::reason));
}

constexpr auto describe(Of<UrlInspection>) {
  return internally_tagged<UrlInspection>("UrlInspection", "feeds", "", "kind", "Feed",
                                          "PageWithFeed", "PageOnly", "Invalid");
}

// The variant's name: "Feed", "PageWithFeed", "PageOnly" or "Invalid".
std::string_view inspection_kind(const UrlInspection& inspection);

// Fetches `url` and, for a page without a feed link, probes six usual feed paths of its origin,
// one after another, all within one operation's time (TimeLimits). Never fails: every failure is
// an Invalid answer.
UrlInspection discover_url(const HttpClient& client, std::string_view url);

// A page's feed link (the first <link> of the first type among RSS, Atom and JSON Feed that has
// an href), title (the head's <title>, else the first outside an SVG, its white space collapsed)
// and icon (the first <link> of the head whose rel holds "icon", else the origin's
// /favicon.ico); always PageWithFeed or PageOnly. Links of a type that may or may not be a feed
// (JSON, XML) are not looked at here: discover_url fetches them to see.
UrlInspection classify_page(std::string_view page_url, std::string_view html);

// `href` resolved against the address `base`; `href` itself when it is already an http(s)
// address, or when `base` or the reference does not parse.
std::string resolve_href(std::string_view base, std::string_view href);

// "{scheme}://{host}[:{port}]/favicon.ico" of an address (its port when it names one); none when
// it does not parse.
std::optional<std::string> default_favicon_url(std::string_view url);

}  // namespace doroze
