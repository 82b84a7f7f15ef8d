#include "formats/markdown_html.hpp"

#include "formats/markdown_entities.hpp"
#include "formats/markdown_prepare.hpp"
#include "support/html_escape.hpp"
#include "support/utf8.hpp"

namespace doroze::markdown {

void append_escaped(std::string& out, std::string_view text) {
  for (;;) {
    const std::size_t marker = text.find(kFootnoteMarker);
    append_html_escaped(out, text.substr(0, marker));
    if (marker == std::string_view::npos) return;
    out += '[';
    text.remove_prefix(marker + 1);
  }
}

void append_unmarked(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = text.find(kFootnoteMarker); i != std::string_view::npos;
       i = text.find(kFootnoteMarker, start)) {
    out.append(text.data() + start, i - start);
    out += '[';
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

void append_attribute(std::string& out, const MD_ATTRIBUTE& attribute) {
  std::string decoded;
  for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
    const MD_OFFSET begin = attribute.substr_offsets[i];
    const std::string_view part(attribute.text + begin, attribute.substr_offsets[i + 1] - begin);
    switch (attribute.substr_types[i]) {
      case MD_TEXT_NULLCHAR:
        out += kReplacementCharacter;
        break;
      case MD_TEXT_ENTITY:
        decoded.clear();
        append_escaped(out,
                       append_decoded_entity(decoded, part) ? std::string_view(decoded) : part);
        break;
      default:
        append_escaped(out, part);
        break;
    }
  }
}

}  // namespace doroze::markdown
