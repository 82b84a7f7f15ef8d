/*
 * Picks the reader for a feed's bytes and holds what the XML and JSON readers share: trimming,
 * link resolving, telling page links apart, and the budget. A reader passes each finished entry to
 * admit before storing it and stops at the first refusal, so the kept entries are the leading ones
 * of the document. The authors of the feed are handed out last, by index into the entries already
 * stored.
 */
#include <fmt/format.h>

#include <algorithm>

#include "feeds/parse/feed_document.hpp"
#include "feeds/parse/feed_formats.hpp"
#include "support/ascii.hpp"

namespace doroze {

namespace feed_detail {

// The result is a view into the caller's buffer, so it lives no longer than that buffer.
std::string_view trim_xml_space(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

std::string resolve_link(std::string_view href, const Url* base) {
  // An absolute link stays as written; only relative ones are resolved.
  std::size_t i = 0;
  // A scheme is a letter, then letters, digits, "+", "-" or ".", up to a colon. "mailto:x" stops
  // at the colon and is returned as written; "a/b:c" stops at the slash and counts as relative.
  if (!href.empty() && is_ascii_alpha(href[0])) {
    while (i < href.size() &&
           (is_ascii_alnum(href[i]) || href[i] == '+' || href[i] == '-' || href[i] == '.')) {
      ++i;
    }
    if (i < href.size() && href[i] == ':') return std::string(href);
  }
  if (base == nullptr) return std::string(href);
  auto resolved = Url::parse(href, base);
  return resolved ? resolved->href() : std::string(href);
}

namespace {

// Links too long to be one are left out, and so are those past the entry's share.
void fit_links(std::vector<FeedLink>& links) {
  // Done before the count, so that an overlong link takes no place from a usable one.
  std::erase_if(links, [](const FeedLink& link) { return link.href.size() > kMaxLinkBytes; });
  if (links.size() > kMaxEntryLinks) {
    // The page link stays, in place of the last one kept, when it comes later.
    const auto page = std::find_if(links.begin(), links.end(), is_page_link);
    const auto kept_end = links.begin() + kMaxEntryLinks;
    // With 20 links and the first page link at index 18, it trades places with index 15 and
    // survives the resize to 16.
    if (page != links.end() && page >= kept_end) std::iter_swap(page, kept_end - 1);
    links.resize(kMaxEntryLinks);
  }
  for (FeedLink& link : links) cap_text(link.rel, kMaxNameBytes);
}

void fit_authors(std::vector<std::string>& authors) {
  if (authors.size() > kMaxEntryAuthors) authors.resize(kMaxEntryAuthors);
  for (std::string& author : authors) cap_text(author, kMaxNameBytes);
}

std::size_t text_cost(const std::string& text) { return sizeof(std::string) + text.size(); }

// Title, id and content sit inside the entry, so only their characters are added to its size.
// Links and authors are separate vector elements, so text_cost also counts each string object;
// many tiny strings are not free.
std::size_t entry_cost(const FeedDocumentEntry& entry) {
  std::size_t cost = sizeof(FeedDocumentEntry);
  if (entry.title) cost += entry.title->size();
  if (entry.id) cost += entry.id->size();
  for (const FeedLink& link : entry.links) cost += text_cost(link.href) + text_cost(link.rel);
  for (const std::string& author : entry.authors) cost += text_cost(author);
  if (entry.content) cost += entry.content->size();
  return cost;
}

}  // namespace

void FeedKeeper::fit_feed(FeedDocument& doc) const {
  cap_text(doc.title, kMaxNameBytes);
  cap_text(doc.description, kMaxDescriptionBytes);
  fit_links(doc.links);
}

bool FeedKeeper::admit(FeedDocumentEntry& entry) {
  // Once one entry is refused, later ones are too, even a small one that would still fit.
  if (full()) return false;
  cap_text(entry.title, kMaxNameBytes);
  // An id cut short would name another entry: one too long to be an id is left out.
  if (entry.id && entry.id->size() > kMaxLinkBytes) entry.id.reset();
  fit_links(entry.links);
  fit_authors(entry.authors);
  cap_text(entry.content, kMaxEntryContentBytes);
  // Measured after the cuts, so an entry is charged for what is kept of it.
  const std::size_t cost = entry_cost(entry);
  // A feed with exactly max_entries entries is not marked as cut short; only one more entry sets
  // the message.
  if (entries_ + 1 > limits_.max_entries) {
    cut_short_ = fmt::format("the feed lists more than {} entries; the first {} are kept",
                             limits_.max_entries, entries_);
    return false;
  }
  if (bytes_ + cost > limits_.max_bytes) {
    cut_short_ = fmt::format("the feed's entries need more than {} bytes; the first {} are kept",
                             limits_.max_bytes, entries_);
    return false;
  }
  ++entries_;
  bytes_ += cost;
  return true;
}

// The indices must be positions in doc.entries. bytes_ is read but not raised here, so this
// belongs after the last admit.
void FeedKeeper::inherit_authors(FeedDocument& doc, const std::vector<std::size_t>& indices,
                                 std::vector<std::string> authors) {
  fit_authors(authors);
  if (authors.empty()) return;
  std::size_t each = 0;
  for (const std::string& author : authors) each += text_cost(author);
  // Past the budget only the first author, which is the one the feed code reads.
  if (bytes_ + each * indices.size() > limits_.max_bytes) authors.resize(1);
  for (const std::size_t i : indices) doc.entries[i].authors = authors;
}

}  // namespace feed_detail

bool is_page_link(const FeedLink& link) {
  const std::string_view rel = feed_detail::trim_xml_space(link.rel);
  constexpr std::string_view kIana = "http://www.iana.org/assignments/relation/";
  std::string_view name = rel;
  // The bare prefix with nothing after it stays whole, and so does not pass for an empty relation.
  if (rel.size() > kIana.size() && starts_with_ignoring_ascii_case(rel, kIana)) {
    name = rel.substr(kIana.size());
  }
  return name.empty() || equals_ignoring_ascii_case(name, "alternate");
}

const FeedLink* first_page_link(const std::vector<FeedLink>& links) {
  for (const FeedLink& link : links) {
    if (is_page_link(link)) return &link;
  }
  return nullptr;
}

Result<FeedDocument> parse_feed(std::string_view bytes, const Url* base,
                                std::optional<std::string_view> declared_charset,
                                const FeedReadingLimits& limits) {
  // JSON Feed starts with an object; everything else is read as XML.
  std::string_view start = bytes;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  start = feed_detail::trim_xml_space(start);
  if (start.empty()) return fail("the document is empty");
  if (start.front() == '{') return feed_detail::parse_json_feed(start, base, limits);
  // XML gets the original bytes, byte-order mark included, because that mark helps decide the
  // encoding.
  return feed_detail::parse_xml_feed(bytes, base, declared_charset, limits);
}

}  // namespace doroze
