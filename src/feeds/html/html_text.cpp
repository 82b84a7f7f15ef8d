#include "feeds/html/html_text.hpp"

#include "feeds/html/dom.hpp"
#include "feeds/html/spaces.hpp"

namespace doroze::html {
namespace {

// The text with every occurrence of `c` written as the reference `as`.
std::string escaped(std::string_view text, char c, std::string_view as) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == c)
      out += as;
    else
      out += ch;
  }
  return out;
}

}  // namespace

std::string decode_attribute_value(std::string_view value) {
  if (value.find('&') == std::string_view::npos) return std::string(value);
  const Document doc = Document::parse("<body><p v=\"" + escaped(value, '"', "&quot;") + "\">");
  for (NodeId n = doc.root(); n != kNoNode; n = doc.next_in(n, doc.root()))
    if (doc.has_tag(n, GUMBO_TAG_P)) return std::string(doc.attribute_or_empty(n, "v"));
  return std::string(value);
}

std::string decode_text(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  // Inside a textarea only its own end tag is markup, and a "<" written as a reference is none.
  // The parser drops one line feed right after the start tag; that one is ours.
  const Document doc =
      Document::parse("<body><textarea>\n" + escaped(text, '<', "&lt;") + "</textarea>");
  for (NodeId n = doc.root(); n != kNoNode; n = doc.next_in(n, doc.root()))
    if (doc.has_tag(n, GUMBO_TAG_TEXTAREA)) return doc.text_content(n);
  return std::string(text);
}

std::string fragment_text(std::string_view html) {
  const Document doc = Document::parse("<body>" + std::string(html));
  const NodeId body = doc.body();
  if (body == kNoNode) return {};
  std::string text;
  for (NodeId n = doc.first_child(body); n != kNoNode;) {
    if (doc.is_element(n)) {
      const GumboTag tag = doc.tag(n);
      if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE) {
        n = doc.next_after(n, body);
        continue;
      }
      if (tag == GUMBO_TAG_BR) text += ' ';
    } else if (doc.is_text(n)) {
      text += doc.text(n);
    }
    n = doc.next_in(n, body);
  }
  return collapse_html_spaces(text);
}

}  // namespace doroze::html
