#pragma once
// A web page or a video link turned into an article: a Markdown body, the remote images it
// shows, a title and the page's Open Graph data.
//
// Pages are fetched with the feed client and decoded by their own charset, their lazily loaded
// images given real sources, the readable article extracted (links made absolute against the
// page's base) and converted to Markdown; a page without an article is converted whole (its
// first 50,000 bytes) under a notice. YouTube and Vimeo links become a short video card, and a
// link to anything but a page (a podcast episode, a PDF) a link card, without its download.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "feeds/extract/page_text.hpp"
#include "feeds/fetch/http_client.hpp"
#include "support/result.hpp"

namespace doroze::feeds {

struct ExtractedArticle {
  std::string markdown;
  std::vector<std::string> image_urls;  // in order of appearance, duplicates kept
  std::string title;                    // never empty
  OgMetadata og;                        // preview_path is always absent here
};

inline constexpr std::size_t kRawPageLimit = 50'000;
inline constexpr std::string_view kExtractionFailedNotice =
    "<p><em>Readability extraction failed. Raw content below:</em></p>";

// A link whose answer is no HTML or XHTML page (audio, video, an image, a PDF, a file) is not
// downloaded: it becomes a link card titled `known_title` (an entry's title), or the file's name
// when none is given. Titles and site names come out cut to their lengths, and an Open Graph
// image only when it is a web address (http or https).
Result<ExtractedArticle> fetch_and_extract(const HttpClient& client, std::string_view url,
                                           std::string_view known_title = {});

// The two halves of `fetch_and_extract`, so that a page can be extracted while the next one
// downloads: what the request answered, and the article made of it. A video card or a link
// card is made at once (their requests are the fetch's); a page waits in its bytes as they came.
struct FetchedArticle {
  struct Page {
    std::string body;
    std::optional<std::string> content_type;
    std::string base_url;  // the address that answered
    PageReadingLimits limits;
  };
  std::variant<ExtractedArticle, Page> content;
};
Result<FetchedArticle> fetch_article(const HttpClient& client, std::string_view url,
                                     std::string_view known_title = {});
Result<ExtractedArticle> extract_fetched(FetchedArticle fetched);

// The Open Graph data of the page at `url`; every value absent when the page cannot be had.
OgMetadata fetch_open_graph(const HttpClient& client, std::string_view url);

// The article of a page already fetched: `page` is its text, `base_url` the address that
// answered. Fails when the page is too large for its budget ("Failed to read article: ...") and
// when the Markdown conversion fails.
Result<ExtractedArticle> extract_page(std::string_view page, std::string_view base_url,
                                      const PageReadingLimits& limits = {});

}  // namespace doroze::feeds
