#pragma once
// HTML to Markdown for stored articles. The output never holds raw HTML: text is escaped, code
// is fenced, only http, https, mailto and relative links and http and https images are kept
// (images without titles, in the inline form ![alt](url)), and everything without a Markdown
// form (scripts, forms, frames, media) is left out. An image of any other address, or a relative
// one with no base address to resolve it against, is only its alt text: no reference of a page
// may become a picture of the reader's own disk. The walk is iterative, so nesting depth costs
// no stack.

#include <string>
#include <string_view>
#include <vector>

#include "feeds/html/dom.hpp"
#include "support/result.hpp"

namespace doroze::feeds {

// The Markdown and the http and https addresses of the images it shows, in order of
// appearance with duplicates kept, as the page wrote them (before any Markdown escaping).
struct MarkdownWithImages {
  std::string markdown;
  std::vector<std::string> image_urls;
};

// Converts the children of `scope`.
MarkdownWithImages dom_to_markdown(const html::Document& doc, html::NodeId scope);

// Parses `html` (a page or a fragment) and converts its body, its relative links and images
// resolved against `base_url` (an http or https address; none when empty or anything else).
Result<MarkdownWithImages> html_to_markdown(std::string_view html, std::string_view base_url = {});

}  // namespace doroze::feeds
