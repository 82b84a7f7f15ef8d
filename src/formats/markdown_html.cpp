#include "formats/markdown_html.hpp"

#include <algorithm>
#include <cstring>

#include "formats/markdown_entities.hpp"
#include "formats/markdown_prepare.hpp"
#include "support/html_escape.hpp"
#include "support/utf8.hpp"

namespace doroze::markdown {

namespace {

// Hands `write` the runs of `text` between its markers, and `out` the "[" each footnote marker
// stands for; a note flag is dropped. The markers are bytes that UTF-8 text never holds, so
// each is looked for on its own through the whole text at once (a search for either of two
// bytes compares every byte with both), and again only once it is passed.
template <typename Write>
void write_unmarked(std::string& out, std::string_view text, Write write) {
  if (text.empty()) return;
  const char* at = text.data();
  const char* const end = at + text.size();
  const auto find = [&](char marker) {
    const void* found =
        std::memchr(at, static_cast<unsigned char>(marker), static_cast<std::size_t>(end - at));
    return found ? static_cast<const char*>(found) : end;
  };
  const char* footnote = find(kFootnoteMarker);
  const char* flag = find(kNoteContinues);
  for (;;) {
    const char* marker = std::min(footnote, flag);
    write(std::string_view(at, static_cast<std::size_t>(marker - at)));
    if (marker == end) return;
    at = marker + 1;
    if (marker == footnote) {
      out += '[';
      footnote = find(kFootnoteMarker);
    } else {
      flag = find(kNoteContinues);
    }
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  write_unmarked(out, text, [&](std::string_view run) { append_html_escaped(out, run); });
}

void append_unmarked(std::string& out, std::string_view text) {
  write_unmarked(out, text, [&](std::string_view run) { out += run; });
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
