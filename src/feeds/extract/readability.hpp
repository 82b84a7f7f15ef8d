#pragma once
// Finds the readable article of a web page: the block of paragraphs that a reader came for,
// without navigation, sidebars, comments, share bars and footers.
//
// The method: drop what is hidden or plainly not content (by class, id and role), turn divs that
// only hold text into paragraphs, score every paragraph by its length and commas and hand the
// score to its parent and grandparent, weigh each candidate by class and link density, pick the
// best (moving up when its neighbours score alike), join the siblings that look like part of
// it, and clean the result (forms, share bars, link lists, empty blocks). When little text is
// found the page is tried again with the filters relaxed one at a time.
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

// The article of a page fetched from `page_url`, or nullopt when the page holds no text at all.
// Links and image sources are made absolute against the page's base; javascript: links become
// their text; event and style attributes are dropped.
std::optional<ReadableArticle> extract_readable(std::string_view html, std::string_view page_url,
                                                const PageReadingLimits& limits = {});

}  // namespace doroze::feeds
