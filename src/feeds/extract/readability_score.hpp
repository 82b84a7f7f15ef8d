#pragma once
// The second phase of the article search: on the prepared page, drop the blocks that are
// plainly not content (hidden, unlikely by class, id or role, a byline, the heading that
// repeats the title), turn divs that only hold text into paragraphs, score every paragraph by
// its length and commas and hand the score to its ancestors, weigh each candidate by class and
// link density, pick the best (moving up when its neighbours score alike) and join the siblings
// that look like part of it.

#include <string>
#include <utility>

#include "feeds/extract/readability_figures.hpp"

namespace doroze::feeds::readability {

// A new div holding the article's blocks (moved out of the page), or kNoNode when the page has
// no body.
NodeId find_article(Document& doc, const Flags& flags, const std::string& title);

}  // namespace doroze::feeds::readability
