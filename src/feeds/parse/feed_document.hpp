#pragma once
// A feed document as read from RSS 0.9x/2.0, RSS 1.0 (RDF), Atom or JSON Feed: what the feed
// code keeps of a feed, in one model for every format. Texts are UTF-8; links are absolute when
// the document or its address gave a base to resolve them against.
//
// What is kept has a budget (feeds/limits/reading_limits.hpp): at most so many entries and bytes,
// the first ones in document order; titles, authors and descriptions cut to their length, links
// longer than theirs left out, and at most a few authors and links per entry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/limits/reading_limits.hpp"
#include "feeds/url/url.hpp"
#include "support/result.hpp"
#include "support/time_parse.hpp"

namespace doroze {

struct FeedLink {
  std::string href;
  std::string rel;  // "alternate", "self", ...; empty when the document gives none
};

// Whether a link names the page an entry (or a feed) stands for: its relation is "alternate"
// (also written as its IANA address, in any case) or it has none. Its own address ("self"), its
// comments ("replies"), its editing address, its media ("enclosure"), "via" and "related" are
// not its page.
bool is_page_link(const FeedLink& link);

// The first page link, in document order; null when there is none.
const FeedLink* first_page_link(const std::vector<FeedLink>& links);

struct FeedDocumentEntry {
  // What the feed names the entry by (RSS guid, Atom id, RDF rdf:about, JSON Feed id), as
  // written less the white space around it; absent when it gives none or an empty one.
  std::optional<std::string> id;
  std::optional<std::string> title;
  std::vector<FeedLink> links;       // in document order
  std::vector<std::string> authors;  // names, in document order
  std::optional<UtcMoment> published;
  std::optional<UtcMoment> updated;
  // The entry's own text as HTML: its full content, else its summary (plain text escaped).
  std::optional<std::string> content = std::nullopt;
};

struct FeedDocument {
  enum class Format { Rss, Rdf, Atom, JsonFeed };
  Format format = Format::Rss;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::vector<FeedLink> links;
  std::vector<FeedDocumentEntry> entries;
  // Why entries of the document were left out, when its budget held no more of them.
  std::optional<std::string> cut_short;
};

// Reads one feed document from its raw bytes; the format and the character encoding come from
// the content itself (a byte-order mark, the XML declaration), and for an XML document that
// declares no encoding from `declared_charset` (the HTTP answer's charset) when it names one.
// Nothing is fetched: no DTD is loaded and documents that declare entities are refused. A
// document that is not well-formed XML in the ways feeds often are not (a bare "&", a tag left
// open) is read a second time by libxml2's recovering parser, under the same rules. `base` (the
// address the document came from) resolves relative links.
Result<FeedDocument> parse_feed(std::string_view bytes, const Url* base = nullptr,
                                std::optional<std::string_view> declared_charset = std::nullopt,
                                const FeedReadingLimits& limits = {});

}  // namespace doroze
