// What is done to an XML feed's bytes before libxml2 reads them, so that documents every reader
// accepts are accepted here too: white space before the XML declaration (left by templates), a
// charset named only by the HTTP answer, and, for the second reading, "&" written bare.
#include <libxml/HTMLparser.h>

#include "feeds/html/charset.hpp"
#include "feeds/parse/feed_formats.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace doroze::feed_detail {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_start(char c) {
  return is_ascii_alpha(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_char(char c) { return is_name_start(c) || is_ascii_digit(c) || c == '-' || c == '.'; }

// The encoding the declaration at the start of `text` names, as written; none without one.
std::optional<std::string_view> declared_encoding(std::string_view text) {
  if (!text.starts_with("<?xml")) return std::nullopt;
  const std::size_t end = text.find("?>");
  const std::string_view declaration = text.substr(0, end);
  for (std::size_t at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    std::size_t i = at + 8;
    while (i < declaration.size() && is_xml_space(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') continue;
    ++i;
    while (i < declaration.size() && is_xml_space(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return "";
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return "";
    return declaration.substr(i + 1, close - i - 1);
  }
  return std::nullopt;
}

// Encodings whose bytes are not ASCII where ASCII is: nothing of the text may be looked at.
bool is_wide(std::string_view bytes) {
  return bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE") ||
         (bytes.size() >= 2 && (bytes[0] == '\0' || bytes[1] == '\0'));
}

// What a reference at `at` ("&...") becomes for the recovering reading: a character reference
// or one of XML's five stays; a named character of HTML becomes its numeric reference (which
// XML reads in attribute values too); anything else is an "&" that starts no reference and is
// escaped, so that the text shows as readers show it. `length` is what the reference spans.
std::string reference_for_recovery(std::string_view text, std::size_t at, std::size_t& length) {
  length = 1;
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const std::size_t digits = i;
    while (i < text.size() && (hex ? is_ascii_hex_digit(text[i]) : is_ascii_digit(text[i]))) ++i;
    return i > digits && i < text.size() && text[i] == ';' ? "&" : "&amp;";
  }
  if (i >= text.size() || !is_name_start(text[i])) return "&amp;";
  while (i < text.size() && is_name_char(text[i])) ++i;
  if (i >= text.size() || text[i] != ';') return "&amp;";
  const std::string name(text.substr(at + 1, i - at - 1));
  static constexpr std::string_view kPredefined[] = {"amp", "lt", "gt", "quot", "apos"};
  for (std::string_view known : kPredefined)
    if (known == name) return "&";
  const htmlEntityDesc* html = htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.c_str()));
  if (html == nullptr) return "&amp;";
  length = i + 1 - at;
  return "&#" + std::to_string(html->value) + ";";
}

}  // namespace

PreparedXml prepare_xml(std::string_view bytes, std::optional<std::string_view> declared_charset) {
  if (is_wide(bytes)) return PreparedXml{std::nullopt, bytes, false};
  const bool bom = bytes.starts_with(kUtf8Bom);
  std::string_view text = bom ? bytes.substr(kUtf8Bom.size()) : bytes;
  std::size_t space = 0;
  while (space < text.size() && is_xml_space(text[space])) ++space;
  if (space > 0 && space < text.size() && text[space] == '<') text.remove_prefix(space);

  // The mark, else the declaration, else the HTTP answer, else the bytes themselves; a label no
  // encoding answers to is no label. UTF-16 named for bytes that read as ASCII is not UTF-16.
  const auto known = [](std::optional<std::string_view> label) -> std::optional<std::string_view> {
    if (!label) return std::nullopt;
    auto encoding = encoding_for_label(*label);
    if (encoding == "utf-16le" || encoding == "utf-16be") return "utf-8";
    return encoding;
  };
  std::optional<std::string_view> encoding;
  if (bom) encoding = "utf-8";
  if (!encoding) encoding = known(declared_encoding(text));
  if (!encoding) encoding = known(declared_charset);
  // Bytes that are UTF-8 (beyond ASCII) are UTF-8 whatever else is named: no text of another
  // encoding forms well-formed UTF-8 by chance, and servers and templates that name a charset
  // for documents they do not write are common.
  if (encoding && *encoding != "utf-8" && !is_ascii(text) && is_valid_utf8(text)) {
    encoding = "utf-8";
  }
  if (!encoding) encoding = undeclared_encoding(text);
  // UTF-8 stays as it is (its broken bytes are the recovering reading's to show).
  if (*encoding == "utf-8") return PreparedXml{std::nullopt, text, true};
  return PreparedXml{decode_as_encoding(text, *encoding), {}, true};
}

std::string recoverable_text(std::string_view bytes) {
  std::string escaped = escape_bare_ampersands(bytes);
  if (is_wide(escaped)) return escaped;
  // A document read as UTF-8 keeps its broken bytes as U+FFFD, as readers show them.
  if (!is_valid_utf8(escaped)) return lossy_utf8(escaped);
  return escaped;
}

std::string escape_bare_ampersands(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 64);
  if (is_wide(bytes)) return std::string(bytes);
  // Comments, CDATA sections and processing instructions hold their "&" as text.
  static constexpr std::pair<std::string_view, std::string_view> kVerbatim[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t next = bytes.find_first_of("&<", at);
    if (next == std::string_view::npos) break;
    out.append(bytes, at, next - at);
    at = next;
    if (bytes[at] == '<') {
      bool skipped = false;
      for (const auto& [open, close] : kVerbatim) {
        if (bytes.compare(at, open.size(), open) != 0) continue;
        const std::size_t end = bytes.find(close, at + open.size());
        const std::size_t stop = end == std::string_view::npos ? bytes.size() : end + close.size();
        out.append(bytes, at, stop - at);
        at = stop;
        skipped = true;
        break;
      }
      if (!skipped) out += bytes[at++];
      continue;
    }
    std::size_t length = 1;
    out += reference_for_recovery(bytes, at, length);
    at += length;
  }
  out.append(bytes, at);
  return out;
}

}  // namespace doroze::feed_detail
