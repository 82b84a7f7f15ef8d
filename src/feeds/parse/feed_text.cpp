// The texts of feeds as readers show them, whichever format carries them.
#include "feeds/parse/feed_text.hpp"

#include <libxml/HTMLparser.h>

#include "feeds/parse/feed_formats.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace doroze::feed_detail {

// The text itself when it is UTF-8, else with what is not made U+FFFD.
std::string utf8_text(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
}

// Whether an RSS title holds HTML markup: a tag of the inline elements that titles carry.
bool looks_like_html_markup(std::string_view text) {
  static constexpr std::string_view kTags[] = {
      "a",    "abbr",   "b",      "big", "br",  "cite", "code", "del", "dfn",  "em",
      "font", "i",      "img",    "ins", "kbd", "mark", "q",    "s",   "samp", "small",
      "span", "strike", "strong", "sub", "sup", "time", "tt",   "u",   "var",  "wbr"};
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '/') ++i;
    std::size_t end = i;
    while (end < text.size() && is_ascii_alpha(text[end])) ++end;
    if (end == i || end >= text.size()) continue;
    if (text[end] != '>' && text[end] != ' ' && text[end] != '/') continue;
    const std::string name = ascii_lower(text.substr(i, end - i));
    for (std::string_view tag : kTags)
      if (tag == name) return true;
  }
  return false;
}

// Whether the text holds a character reference ("&#x24;", "&#36;", "&eacute;"), which an RSS
// title can carry only as text (escaped, or in CDATA) and readers still decode.
bool holds_character_reference(std::string_view text) {
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    std::size_t i = at + 1;
    const bool numeric = i < text.size() && text[i] == '#';
    if (numeric) ++i;
    const bool hex = numeric && i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t start = i;
    while (i < text.size() && (hex       ? is_ascii_hex_digit(text[i])
                               : numeric ? is_ascii_digit(text[i])
                                         : is_ascii_alnum(text[i])))
      ++i;
    if (i == start || i >= text.size() || text[i] != ';') continue;
    if (numeric) return true;
    // A name only when HTML knows it whole (not "&notacharacter;", which is text).
    const std::string name(text.substr(start, i - start));
    if (htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str())) != nullptr) return true;
  }
  return false;
}

// The bytes of base64 text (white space ignored); none when it is not base64.
std::optional<std::string> decode_base64(std::string_view text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+' || c == '-')
      v = 62;
    else if (c == '/' || c == '_')
      v = 63;
    else if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
      continue;
    else
      return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// "jane@example.com (Jane Doe)" names Jane Doe; any other text is the name itself.
std::string rss_author_name(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open != std::string_view::npos && text.back() == ')' &&
      text.substr(0, open).find('@') != std::string_view::npos) {
    const std::string_view name = trim_xml_space(text.substr(open + 1, text.size() - open - 2));
    if (!name.empty()) return std::string(name);
  }
  return std::string(text);
}

bool is_web_address(std::string_view s) {
  return s.starts_with("http://") || s.starts_with("https://");
}

}  // namespace doroze::feed_detail
