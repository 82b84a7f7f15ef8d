#pragma once
// The readers behind parse_feed, one per family of formats.

#include <optional>
#include <string>
#include <string_view>

#include "feeds/parse/feed_document.hpp"

namespace doroze::feed_detail {

Result<FeedDocument> parse_xml_feed(std::string_view bytes, const Url* base,
                                    std::optional<std::string_view> declared_charset,
                                    const FeedReadingLimits& limits);

// How one XML reading goes: strictly (the first try), or recovering from what is not
// well-formed (the second, only after the first found the document malformed).
enum class XmlReading { Strict, Recovering };
Result<FeedDocument> read_xml_feed(std::string_view bytes, bool utf8, const Url* base,
                                   XmlReading reading, const FeedReadingLimits& limits,
                                   bool* malformed = nullptr);

// An XML document's bytes as libxml2 is given them: white space and a UTF-8 byte-order mark
// before the declaration (or the root) dropped, and the text decoded into UTF-8 as browsers
// decode it: by its byte-order mark, else the encoding its declaration names, else
// `declared_charset` (the HTTP answer's), else UTF-8 when the bytes read as UTF-8 and
// Windows-1252 when they do not; labels by the WHATWG Encoding Standard, an unknown one counting
// as none. Bytes of UTF-16 and UTF-32 are given as they are, for libxml2 to decode.
struct PreparedXml {
  std::optional<std::string> storage;  // when the bytes had to change
  std::string_view unchanged;          // else a view of the input
  // The bytes are UTF-8, whatever the declaration says (libxml2 is to ignore it).
  bool utf8 = false;
  std::string_view bytes() const { return storage ? std::string_view(*storage) : unchanged; }
};
PreparedXml prepare_xml(std::string_view bytes, std::optional<std::string_view> declared_charset);

// What the recovering reading is given: the document with its bare "&" escaped, and, unless it
// is UTF-16 or UTF-32, its bytes that are no UTF-8 made U+FFFD.
std::string recoverable_text(std::string_view bytes);

// The document with every "&" that starts no character reference nor names an entity the reader
// knows written "&amp;", and HTML's named characters as numeric references (outside comments,
// CDATA sections and processing instructions), as readers take them.
std::string escape_bare_ampersands(std::string_view bytes);
Result<FeedDocument> parse_json_feed(std::string_view text, const Url* base,
                                     const FeedReadingLimits& limits);

// Most authors and links kept per entry (the feed code uses the first of each).
inline constexpr std::size_t kMaxEntryAuthors = 4;
inline constexpr std::size_t kMaxEntryLinks = 16;
// Most bytes of one element's text a reader collects before it is cut (a link this long is
// left out).
inline constexpr std::size_t kMaxCollectedText = 64 * 1024;
// Most bytes of an entry's content or summary kept (its HTML; a longer one is cut).
inline constexpr std::size_t kMaxEntryContentBytes = 1024 * 1024;

// Keeps a document within its budget as the readers build it: each finished entry has its
// texts cut to their lengths and is counted; once the entries or bytes are spent, no more is
// admitted and the document is cut short.
class FeedKeeper {
 public:
  explicit FeedKeeper(const FeedReadingLimits& limits) : limits_(limits) {}

  // The feed's own title, description and links cut to their lengths.
  void fit_feed(FeedDocument& doc) const;
  // Cuts the entry's texts; false once it no longer fits (the caller stops reading entries).
  bool admit(FeedDocumentEntry& entry);
  // Gives the entries at `indices` (those without authors of their own) the feed's authors, as
  // far as the budget reaches (then the first author alone).
  void inherit_authors(FeedDocument& doc, const std::vector<std::size_t>& indices,
                       std::vector<std::string> authors);
  bool full() const { return cut_short_.has_value(); }
  const std::optional<std::string>& cut_short() const { return cut_short_; }

 private:
  const FeedReadingLimits& limits_;
  std::size_t entries_ = 0;
  std::size_t bytes_ = 0;
  std::optional<std::string> cut_short_;
};

// `href` resolved against `base`; unchanged when there is no base or it does not resolve.
std::string resolve_link(std::string_view href, const Url* base);

// Trims XML white space at both ends.
std::string_view trim_xml_space(std::string_view text);

}  // namespace doroze::feed_detail
