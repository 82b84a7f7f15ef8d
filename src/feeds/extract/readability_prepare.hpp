#pragma once
// The first phase of the article search: the page made ready to be searched. Lazily loaded
// images get their real sources, what no reader sees goes (scripts, styles, noscript copies,
// comments, skip links), runs of <br> become paragraphs and <font> becomes <span>.

#include <string>

#include "feeds/extract/readability_figures.hpp"

namespace doroze::feeds::readability {

void prepare_page(Document& doc);

// The page's title (the head's <title>) without the site name that pages add after a
// separator, for dropping an article heading that repeats it.
std::string article_title(const Document& doc);

// How much of `b` is made of words that also occur in `a`, from 0 to 1.
double text_similarity(std::string_view a, std::string_view b);

}  // namespace doroze::feeds::readability
