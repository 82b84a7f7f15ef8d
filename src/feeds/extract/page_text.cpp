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
  const NodeId head = page.head();
  if (head == kNoNode) return std::nullopt;
  for (NodeId n = page.first_child(head); n != kNoNode; n = page.next_in(n, head)) {
    if (!page.has_tag(n, GUMBO_TAG_TITLE)) continue;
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
