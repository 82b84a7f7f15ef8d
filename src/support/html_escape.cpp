/*
 * Copies text in runs: a table lookup finds each byte that needs an entity, and the plain stretch
 * before it is appended in one piece.
 */
#include "support/html_escape.hpp"

#include <array>

namespace doroze {
namespace {

constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("&<>\"")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

}  // namespace

void append_html_escaped(std::string& out, std::string_view text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // The cast keeps bytes of 0x80 and above from becoming negative indexes where char is signed.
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
      // Only the double quote gets here; a character added to kNeedsEscape needs its own case, or
      // it is written as &quot;.
      default:
        out.append("&quot;", 6);
        break;
    }
    start = i + 1;
  }
  // The run after the last entity, or the whole text when nothing was escaped.
  out.append(data + start, size - start);
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_html_escaped(out, text);
  return out;
}

}  // namespace doroze
