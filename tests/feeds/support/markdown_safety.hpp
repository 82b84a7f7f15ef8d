#pragma once
// Checks that Markdown written for an article holds no raw HTML: the Markdown parser sees no
// HTML block or inline HTML, and the HTML our renderer makes of it has only the elements and
// attributes that Markdown itself produces, with link and image addresses of the allowed
// schemes. Shared by the converter's tests and its fuzz target.

#include <md4c.h>

#include <string>
#include <string_view>

#include "formats/markdown_render.hpp"

namespace doroze::testing {

namespace markdown_safety_detail {

struct RawHtmlSeen {
  std::string what;
};

inline int on_block(MD_BLOCKTYPE type, void*, void* seen) {
  if (type == MD_BLOCK_HTML) static_cast<RawHtmlSeen*>(seen)->what = "an HTML block";
  return 0;
}
inline int on_leave(MD_BLOCKTYPE, void*, void*) { return 0; }
inline int on_span(MD_SPANTYPE, void*, void*) { return 0; }
inline int on_leave_span(MD_SPANTYPE, void*, void*) { return 0; }
inline int on_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* seen) {
  if (type == MD_TEXT_HTML)
    static_cast<RawHtmlSeen*>(seen)->what = "inline HTML " + std::string(text, size);
  return 0;
}

inline bool allowed_tag(std::string_view name) {
  static constexpr std::string_view kTags[] = {
      "p",      "h1",    "h2",  "h3",         "h4", "h5",  "h6",    "a",   "img", "em",
      "strong", "code",  "pre", "blockquote", "ul", "ol",  "li",    "hr",  "br",  "table",
      "thead",  "tbody", "tr",  "th",         "td", "del", "input", "sup", "div"};
  for (std::string_view t : kTags)
    if (t == name) return true;
  return false;
}

inline bool allowed_address(std::string_view value) {
  std::size_t colon = value.find(':');
  std::size_t delimiter = value.find_first_of("/?#");
  if (colon == std::string_view::npos || (delimiter != std::string_view::npos && delimiter < colon))
    return true;
  std::string scheme;
  for (char c : value.substr(0, colon))
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace markdown_safety_detail

// Empty when the Markdown is safe; otherwise what was found.
inline std::string raw_html_in_markdown(std::string_view markdown) {
  using namespace markdown_safety_detail;
  RawHtmlSeen seen;
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
  parser.enter_block = on_block;
  parser.leave_block = on_leave;
  parser.enter_span = on_span;
  parser.leave_span = on_leave_span;
  parser.text = on_text;
  md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &seen);
  if (!seen.what.empty()) return seen.what;

  const std::string html = markdown::render_body(markdown).html;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    std::size_t end = html.find('>', at);
    if (end == std::string::npos) return "an unclosed tag";
    std::string_view tag(html.data() + at + 1, end - at - 1);
    if (tag.starts_with("/")) tag.remove_prefix(1);
    std::size_t name_end = tag.find_first_of(" />");
    std::string_view name = tag.substr(0, name_end);
    if (!allowed_tag(name)) return "the element <" + std::string(name) + ">";
    // Attributes as the renderer writes them: name="value", values escaped.
    std::string_view rest = tag.substr(name.size());
    while (true) {
      std::size_t name_start = rest.find_first_not_of(" /");
      if (name_start == std::string_view::npos) break;
      rest.remove_prefix(name_start);
      std::size_t name_stop = rest.find_first_of("= />");
      if (name_stop == 0 && !rest.starts_with("=\"")) {
        rest.remove_prefix(1);
        continue;
      }
      std::string_view attribute = rest.substr(0, name_stop);
      if (attribute.starts_with("on")) return "the event attribute " + std::string(attribute);
      rest.remove_prefix(std::min(name_stop, rest.size()));
      if (!rest.starts_with("=\"")) continue;
      std::size_t close = rest.find('"', 2);
      std::string_view value = rest.substr(2, close - 2);
      if ((attribute == "href" || attribute == "src") && !allowed_address(value))
        return "the address " + std::string(value);
      rest.remove_prefix(std::min(close + 1, rest.size()));
    }
  }
  return {};
}

}  // namespace doroze::testing
