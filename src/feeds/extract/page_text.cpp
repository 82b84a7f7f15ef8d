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

constexpr std::size_t npos = std::string_view::npos;

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_ignoring_ascii_case(a, b);
}

std::optional<std::string> meta_content_by(const Document& page, std::string_view attribute,
                                           std::string_view key) {
  for (NodeId n = page.root(); n != kNoNode; n = page.next_in(n, page.root())) {
    if (!page.has_tag(n, GUMBO_TAG_META)) continue;
    auto named = page.attribute(n, attribute);
    if (!named || !equals_ignoring_case(*named, key)) continue;
    const std::string_view content = page.attribute_or_empty(n, "content");
    if (!content.empty()) return std::string(content);
  }
  return std::nullopt;
}

}  // namespace

std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= text.size() ? from : npos;
  const char first_lower = ascii_lower(needle[0]);
  const char first_upper = ascii_upper(first_lower);
  // The next place of the first letter in each case, searched again only once passed, so a
  // letter that is rare in one case does not make every step scan the rest of the text.
  std::size_t lower = text.find(first_lower, from);
  std::size_t upper = first_upper == first_lower ? npos : text.find(first_upper, from);
  while (true) {
    const std::size_t at = std::min(lower, upper);
    if (at == npos || at + needle.size() > text.size()) return npos;
    if (starts_with_ignoring_ascii_case(text.substr(at), needle)) return at;
    if (at == lower)
      lower = text.find(first_lower, at + 1);
    else
      upper = text.find(first_upper, at + 1);
  }
}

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
