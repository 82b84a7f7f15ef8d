#pragma once
// What may be built from what the web sends: every feed, page and picture is hostile input, so
// what is read from it has a budget in entries, nodes, bytes, pictures and time, not only the
// HTTP client's cap on the body. The limits travel with the HTTP client's options (every reader
// of an answer is handed the client), so tests set small ones as they set small HTTP caps.
//
// Texts that a feed or a page names (titles, authors, site names) have a length of their own:
// they are cut on a character boundary as they are read.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace doroze {

// One feed document. Past the entries or bytes the first entries are kept and the document
// says why the rest was left out; a JSON Feed whose tree needs more than its bytes is refused.
struct FeedReadingLimits {
  std::size_t max_entries = 10'000;
  std::size_t max_bytes = 32u << 20;  // the kept entries' records and texts
  std::size_t max_json_tree_bytes = 128u << 20;
};

// One page read as a document tree. A page that would need more nodes is refused; attributes
// of one tag past the limit are left out (browsers keep them all, at a cost that grows with
// their square in the parser we use).
struct PageReadingLimits {
  std::size_t max_nodes = 500'000;
  std::size_t max_attributes_per_tag = 128;
};

// One stored article: the pictures fetched for it, the bytes of each and the time its images
// and preview may take altogether, so that one entry cannot hold up the refresh of every feed.
// Images past any of them keep their remote address. A page larger than its budget, or whose
// article comes to more text than its budget, is refused with its error; the feed's other
// entries go on. Each cap sits above real material (a photo essay of a hundred photographs, a
// book on one page, a self-contained report of inlined script and data: pictures) while still
// bounding what is kept: the tree's node limit and the text cap bound the work a page costs, so
// its raw answer may be large.
struct ArticleLimits {
  std::size_t max_images = 100;
  std::size_t max_image_bytes = 16u << 20;  // downloaded for one image, or the preview
  std::size_t max_page_bytes = 64u << 20;   // the page the article is read from
  std::size_t max_text_bytes = 16u << 20;   // the article's Markdown
  std::chrono::milliseconds time_budget{300'000};
};

// One operation: a subscription, the refresh of one feed, a saved or reloaded page. Past its
// bytes every further request of the operation is refused (and the body under way cut), so a
// site whose every answer is huge costs a bounded download, whatever its number of entries.
struct OperationLimits {
  std::uint64_t max_download_bytes = 1ull << 30;
};

// One picture: progressive JPEG scans cost a pass over the whole image each.
struct PictureLimits {
  std::size_t max_jpeg_scans = 256;
};

// What a request fetches, which sets the time it may take.
enum class FetchKind { Feed, Page, Picture, Icon };

// A request ends when it stalls (HttpLimits: too few bytes over a window of seconds), never
// because a whole answer arriving at a slow real link's pace takes long: a podcast feed of
// 4.5 MB takes 70 s at 64 KB/s, a 2 MB page or a 2 MB picture half a minute. The times here are
// ceilings, a last guard of minutes against a server that sends just fast enough never to
// stall: each request may take so long by what it fetches (past it, it fails as a request that
// got no complete answer), and one operation so long in all. Once an operation's time is spent
// its further requests are refused at once, so the pages left are stored from the feed's own
// text and the pictures left keep their addresses, and both are tried again by the next
// refresh. An operation is a subscription, the refresh of one feed, a saved or reloaded page,
// or the inspection of an address.
struct TimeLimits {
  std::chrono::milliseconds feed{300'000};  // a feed document may be megabytes
  std::chrono::milliseconds page{300'000};  // an article's page, a video's data, a page inspected
  std::chrono::milliseconds picture{300'000};
  std::chrono::milliseconds icon{60'000};  // a site's icon: a few kilobytes
  std::chrono::milliseconds operation{300'000};

  std::chrono::milliseconds of(FetchKind kind) const;
};

struct ReadingLimits {
  FeedReadingLimits feed;
  PageReadingLimits page;
  ArticleLimits article;
  PictureLimits picture;
  OperationLimits operation;
  TimeLimits time;
};

// Titles, authors and site names.
inline constexpr std::size_t kMaxNameBytes = 1024;
// Descriptions.
inline constexpr std::size_t kMaxDescriptionBytes = 4096;
// Longer addresses are left out, not cut: a cut address is another address.
inline constexpr std::size_t kMaxLinkBytes = 16 * 1024;

// The text cut to at most `max_bytes`, moved back to the start of a character cut in two.
void cap_text(std::string& text, std::size_t max_bytes);
inline void cap_text(std::optional<std::string>& text, std::size_t max_bytes) {
  if (text) cap_text(*text, max_bytes);
}

}  // namespace doroze
