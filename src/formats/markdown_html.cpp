#include "formats/markdown_html.hpp"

#include "formats/markdown_entities.hpp"
#include "formats/markdown_prepare.hpp"
#include "support/html_escape.hpp"
#include "support/utf8.hpp"

namespace doroze::markdown {
<<<<<<< HEAD
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("&<>\"\xFF\xFE"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (!kNeedsEscape[static_cast<unsigned char>(data[i])]) continue;
    out.append(data + start, i - start);
    switch (data[i]) {
      case '&':
        out.append("&amp;", 5);
        break;
      case '<':
        out.append("&lt;", 4);
        break;
      case '>':
        out.append("&gt;", 4);
        break;
      case '"':
        out.append("&quot;", 6);
        break;
      case kNoteContinues:
        break;
      default:
        out += '[';
        break;
    }
    start = i + 1;
=======

void append_escaped(std::string& out, std::string_view text) {
  for (;;) {
    const std::size_t marker = text.find(kFootnoteMarker);
    append_html_escaped(out, text.substr(0, marker));
    if (marker == std::string_view::npos) return;
    out += '[';
    text.remove_prefix(marker + 1);
>>>>>>> prims
  }
}

void append_unmarked(std::string& out, std::string_view text) {
  static constexpr char kMarkers[] = {kFootnoteMarker, kNoteContinues};
  const std::string_view markers(kMarkers, 2);
  std::size_t start = 0;
  for (std::size_t i = text.find_first_of(markers); i != std::string_view::npos;
       i = text.find_first_of(markers, start)) {
    out.append(text.data() + start, i - start);
    if (text[i] == kFootnoteMarker) out += '[';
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
