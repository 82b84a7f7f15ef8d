#include "feeds/extract/page_text.hpp"

#include <algorithm>

#include "feeds/html/spaces.hpp"
#include "support/ascii.hpp"
#include "support/trim.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace {

using html::Document;
using html::kNoNode;
using html::NodeId;

std::optional<std::string> meta_content_by(const Document& page, std::string_view attribute,
                                           std::string_view key) {
  for (NodeId n = page.root(); n != kNoNode; n = page.next_in(n, page.root())) {
    if (!page.has_tag(n, GUMBO_TAG_META)) continue;
    auto named = page.attribute(n, attribute);
    if (!named || !equals_ignoring_ascii_case(*named, key)) continue;
    const std::string_view content = page.attribute_or_empty(n, "content");
    if (!content.empty()) return std::string(content);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> meta_content(const Document& page, std::string_view key) {
  for (std::string_view attribute : {"property", "name"})
    if (auto value = meta_content_by(page, attribute, key)) return value;
  return std::nullopt;
}

OgMetadata read_open_graph(const Document& page) {
  OgMetadata og;
  og.title = meta_content(page, "og:title");
  og.description = meta_content(page, "og:description");
  og.image_url = meta_content(page, "og:image");
  og.site_name = meta_content(page, "og:site_name");
  return og;
}

std::optional<std::string> html_title(const Document& page) {
  // Wherever the parser put it: one without scripting ends the head at an <img> inside a
  // <noscript> there, and the <title> after it lands in the body.
  for (NodeId n = page.root(); n != kNoNode;) {
    if (!page.is_element(n) || page.element_namespace(n) != html::ElementNamespace::Html) {
      n = page.next_in(n, page.root());
      continue;
    }
    // A template's content is a fragment of its own, not part of the page.
    if (page.tag(n) == GUMBO_TAG_TEMPLATE) {
      n = page.next_after(n, page.root());
      continue;
    }
    if (page.tag(n) != GUMBO_TAG_TITLE) {
      n = page.next_in(n, page.root());
      continue;
    }
    // Text the answer's charset got wrong still makes a title.
    std::string text = page.text_content(n);
    if (!check_utf8(text).ok()) text = lossy_utf8(text);
    std::string title(text::trim(html::collapse_html_spaces(text)));
    if (title.empty()) return std::nullopt;
    return title;
  }
  return std::nullopt;
}

}  // namespace doroze::feeds
