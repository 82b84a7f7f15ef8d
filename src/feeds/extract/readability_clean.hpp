#pragma once
// The last phase of the article search: the article found is cleaned of what does not belong in
// it (forms, embeds, share bars, asides, link lists, headings marked as not content, empty
// paragraphs, one-cell layout tables), its video players are kept as links, and its references
// are made absolute with no attribute left that could run script or carry styles.

#include <string_view>

#include "feeds/extract/readability_figures.hpp"

namespace doroze::feeds::readability {

void clean_article(Document& doc, NodeId article, const Flags& flags);

// Absolute links and sources against `base_url`, javascript: links reduced to their content,
// and only the attributes a reader needs.
void finish_article(Document& doc, NodeId article, std::string_view base_url);

}  // namespace doroze::feeds::readability
