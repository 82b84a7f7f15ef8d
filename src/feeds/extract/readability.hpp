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

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/html/dom.hpp"

namespace doroze::feeds {

// Turns a link or image reference of the page into an absolute address, or nullopt when it
// does not resolve against the page's address.
using ResolveReference = std::function<std::optional<std::string>(std::string_view reference)>;

struct ReadableArticle {
  html::Document doc;
  html::NodeId content = html::kNoNode;  // a div holding the article; detached from the page
};

// The article of a page, or nullopt when the page holds no text at all. Links and image
// sources are made absolute with `resolve`; javascript: links become their text; event and
// style attributes are dropped.
std::optional<ReadableArticle> extract_readable(std::string_view html,
                                                const ResolveReference& resolve);

}  // namespace doroze::feeds
