#pragma once
// Finds the readable article of a web page: the block of paragraphs that a reader came for,
// without navigation, sidebars, comments, share bars and footers.
//
// The search runs in three phases over the page's one parsed tree: readability_prepare makes the
// page ready (lazy images, scripts, comments, line breaks), readability_score drops what is
// plainly not content and picks the best-scoring block with its siblings, readability_clean
// cleans what was picked. When little text is found the page is tried again, on a copy of the
// prepared tree, with the filters relaxed one at a time.
//
// Every pass is iterative and linear in the page (subtree figures are summed bottom-up once per
// pass), so hostile nesting neither overflows the stack nor takes quadratic time.

#include <optional>
#include <string>
#include <string_view>

#include "feeds/html/dom.hpp"

namespace doroze::feeds {

struct ReadableArticle {
  html::Document doc;
  html::NodeId content = html::kNoNode;  // a div holding the article; detached from the page
  std::string base_url;                  // what the page's references resolve against
};

// The address a page's references resolve against: the first <base href> resolved against
// `page_url`, else `page_url` itself.
std::string document_base_url(const html::Document& doc, std::string_view page_url);

// The article of a parsed page fetched from `page_url`, or nullopt when the page holds no text
// at all. Links and image sources are made absolute against the page's base; javascript: links
// become their text; event and style attributes are dropped.
std::optional<ReadableArticle> extract_readable(html::Document page, std::string_view page_url);

// The same for a page's text, parsed here.
std::optional<ReadableArticle> extract_readable(std::string_view html, std::string_view page_url,
                                                const PageReadingLimits& limits = {});

}  // namespace doroze::feeds
