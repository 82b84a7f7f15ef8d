/*
 * Turns raw page bytes into UTF-8 in two steps: choose an encoding name, then decode with it. The
 * two entry points at the end try their sources in order, and a source that yields none passes
 * control to the next, down to a guess from the bytes that always gives a name. Labels from the
 * header or a meta element go through one sorted table, so the decoder receives canonical names.
 * The decoder handles a few names itself, gives the rest to ICU and falls back to lossy UTF-8. The
 * functions share no mutable state; the prescan keeps its position in an object made for one run.
 */
#include "feeds/html/charset.hpp"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "feeds/html/encoding_labels.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into the same bytes; input of nothing but white space gives an empty view.
std::string_view trim_space(std::string_view s) {
  while (!s.empty() && is_http_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_http_space(s.back())) s.remove_suffix(1);
  return s;
}

// ICU's converter for each encoding of the Standard (the closest ICU table where they differ:
// Shift_JIS is Windows-31J and EUC-KR is Windows-949 on the web).
const char* icu_converter_name(std::string_view encoding) {
  struct Entry {
    std::string_view encoding;
    const char* icu;
  };
  // An encoding missing here gives nullptr, which the decoder answers with lossy UTF-8.
  // iso-8859-8-i shares the table of iso-8859-8 because the two differ in text direction, not in
  // their bytes.
  static constexpr Entry kNames[] = {
      {"big5", "Big5-HKSCS"},
      {"euc-jp", "EUC-JP"},
      {"euc-kr", "windows-949"},
      {"gb18030", "GB18030"},
      {"gbk", "GBK"},
      {"ibm866", "IBM866"},
      {"iso-2022-jp", "ISO-2022-JP"},
      {"iso-8859-10", "ISO-8859-10"},
      {"iso-8859-13", "ISO-8859-13"},
      {"iso-8859-14", "ISO-8859-14"},
      {"iso-8859-15", "ISO-8859-15"},
      {"iso-8859-16", "ISO-8859-16"},
      {"iso-8859-2", "ISO-8859-2"},
      {"iso-8859-3", "ISO-8859-3"},
      {"iso-8859-4", "ISO-8859-4"},
      {"iso-8859-5", "ISO-8859-5"},
      {"iso-8859-6", "ISO-8859-6"},
      {"iso-8859-7", "ISO-8859-7"},
      {"iso-8859-8", "ISO-8859-8"},
      {"iso-8859-8-i", "ISO-8859-8"},
      {"koi8-r", "KOI8-R"},
      {"koi8-u", "KOI8-U"},
      {"macintosh", "macintosh"},
      {"shift_jis", "windows-31j"},
      {"utf-16be", "UTF-16BE"},
      {"utf-16le", "UTF-16LE"},
      {"windows-1250", "windows-1250"},
      {"windows-1251", "windows-1251"},
      {"windows-1252", "windows-1252"},
      {"windows-1253", "windows-1253"},
      {"windows-1254", "windows-1254"},
      {"windows-1255", "windows-1255"},
      {"windows-1256", "windows-1256"},
      {"windows-1257", "windows-1257"},
      {"windows-1258", "windows-1258"},
      {"windows-874", "windows-874"},
      {"x-mac-cyrillic", "x-mac-cyrillic"},
  };
  for (const Entry& e : kNames) {
    if (e.encoding == encoding) return e.icu;
  }
  return nullptr;
}

// Lets unique_ptr close the converter on every return path of the decoding below.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Decodes through ICU; substitutes U+FFFD for what does not convert. None when ICU lacks the
// table.
std::optional<std::string> decode_with_icu(std::string_view bytes, const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) return std::nullopt;
  // Every byte gives at most two UTF-16 units (a pair, or two characters of one sequence).
  std::u16string units(bytes.size() * 2 + 16, u'\0');
  // ICU functions return at once when the status they are given already holds a failure, and
  // warnings persist in it, so it is reset before each call.
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()),
                                  static_cast<int32_t>(units.size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  units.resize(static_cast<std::size_t>(n));
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units, so three per unit is enough for any text.
  std::string out(units.size() * 3, '\0');
  int32_t length = 0;
  status = U_ZERO_ERROR;
  // An unpaired surrogate would make the plain conversion fail; here it becomes U+FFFD.
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(units.data()),
                     static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

std::optional<std::string_view> encoding_for_label(std::string_view label) {
  const std::string key = ascii_lower(trim_space(label));
  const EncodingLabel* begin = kEncodingLabels;
  const EncodingLabel* end = kEncodingLabels + kEncodingLabelCount;
  // The binary search needs the table sorted by label in byte order, with labels in lower case
  // like the key.
  const EncodingLabel* it = std::lower_bound(
      begin, end, key, [](const EncodingLabel& e, const std::string& k) { return e.label < k; });
  // lower_bound gives the first label not less than the key, so an unknown label lands on a
  // neighbour or on the end and must be compared again.
  if (it == end || it->label != key) return std::nullopt;
  return it->encoding;
}

// Walks the parameters and returns the first charset that is not empty; `charset=` with no value
// lets a later one count. For `text/html; charset="utf-8"` the parameter is cut at "=" and the
// quotes are removed, giving utf-8.
std::optional<std::string> content_type_charset(std::string_view content_type) {
  // Parameters follow the media type, separated by ";".
  std::size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    std::string_view rest = content_type.substr(at + 1);
    const std::size_t next = rest.find(';');
    std::string_view parameter = trim_space(rest.substr(0, next));
    const std::size_t eq = parameter.find('=');
    if (eq != std::string_view::npos &&
        ascii_lower(trim_space(parameter.substr(0, eq))) == "charset") {
      std::string_view value = trim_space(parameter.substr(eq + 1));
      // The size test keeps a value that is a single quote character from serving as both the
      // opening and the closing quote.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      if (!value.empty()) return std::string(value);
    }
    // `next` counts from the start of `rest`, which is at + 1. In `a/b; x=1; charset=gbk`, at is 3
    // and next is 4, so the second ";" is at 8.
    at = next == std::string_view::npos ? next : at + 1 + next;
  }
  return std::nullopt;
}

namespace {

// The encoding a byte-order mark names, and the mark's length.
std::optional<std::pair<std::string_view, std::size_t>> bom_encoding(std::string_view body) {
  // The length goes with the name so that callers can cut the mark off before decoding.
  if (body.starts_with("\xEF\xBB\xBF")) return std::pair{std::string_view("utf-8"), 3};
  if (body.starts_with("\xFE\xFF")) return std::pair{std::string_view("utf-16be"), 2};
  if (body.starts_with("\xFF\xFE")) return std::pair{std::string_view("utf-16le"), 2};
  return std::nullopt;
}

// No header, no charset parameter and an unknown label all give none, so callers go on to their
// next source. The view returned is of the label table, not of the local `label`, which ends here.
std::optional<std::string_view> header_encoding(std::optional<std::string_view> content_type) {
  if (!content_type) return std::nullopt;
  auto label = content_type_charset(*content_type);
  if (!label) return std::nullopt;
  return encoding_for_label(*label);
}

}  // namespace

// Counts well-formed multi-byte sequences against bytes that fit none. A lone 0xE9 in otherwise
// ASCII text gives 0 sequences and 1 fault, so windows-1252; forty good sequences and one stray
// byte give UTF-8. A tie goes to windows-1252.
std::string_view undeclared_encoding(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return "utf-8";
  // Text of a single-byte encoding seldom forms a UTF-8 sequence by chance; UTF-8 text with a
  // broken byte forms many.
  std::size_t sequences = 0, faults = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_width(lead);
    if (length > 1 && at + length <= bytes.size() && is_valid_utf8(bytes.substr(at, length))) {
      ++sequences;
      at += length;
    } else {
      // Only one byte is skipped, so a good sequence that starts right after a broken lead byte is
      // still counted.
      ++faults;
      ++at;
    }
  }
  return sequences > faults ? "utf-8" : "windows-1252";
}

std::string decode_as_encoding(std::string_view body, std::string_view encoding) {
  if (encoding == "utf-8") return lossy_utf8(body);
  // The whole body, whatever its length, becomes a single U+FFFD.
  if (encoding == "replacement") return body.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  if (encoding == "x-user-defined") {
    std::string out;
    out.reserve(body.size() * 2);
    for (char c : body) {
      const unsigned char b = static_cast<unsigned char>(c);
      // ASCII stays as it is and the upper half moves to U+F780 through U+F7FF: byte 0xFF gives
      // 0xF780 + 0xFF - 0x80 = 0xF7FF.
      append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{0xF780u + b - 0x80u});
    }
    return out;
  }
  // Both an encoding without an ICU name and a failed ICU conversion fall through to the lossy
  // UTF-8 below, so there is a result in each case.
  if (const char* name = icu_converter_name(encoding)) {
    if (auto text = decode_with_icu(body, name)) return std::move(*text);
  }
  return lossy_utf8(body);
}

namespace {

bool is_prescan_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// The prescan's reading of one attribute of a tag, from `at`; none at the tag's end (or the
// bytes' end, which also ends the prescan).
struct PrescanAttribute {
  // Both are in lower case, so they compare directly with lower-case literals; an attribute
  // without "=" has an empty value.
  std::string name, value;
};

class Prescan {
 public:
  // A tag or comment cut off by the limit counts as unfinished, and the prescan then finds
  // nothing.
  explicit Prescan(std::string_view bytes) : b_(bytes.substr(0, kPrescanBytes)) {}

  // The order of the tests matters: "<!--" must come before "<!", and "<meta" before the test for
  // any tag, since the later tests match those too.
  std::optional<std::string_view> run() {
    while (at_ < b_.size()) {
      if (starts("<!--")) {
        // The search starts at the opening dashes, so "<!-->" is already a complete comment.
        const std::size_t end = b_.find("-->", at_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        at_ = end + 3;
        continue;
      }
      // The byte after the name must be a space or a slash, so a longer name such as "<metadata"
      // is skipped as an ordinary tag.
      if (starts_with_ignoring_ascii_case(b_.substr(at_), "<meta") && at_ + 5 < b_.size() &&
          (is_prescan_space(b_[at_ + 5]) || b_[at_ + 5] == '/')) {
        at_ += 5;
        if (auto found = meta()) return found;
        // None from meta() may mean an element without a usable charset, after which the scan goes
        // on, or the end of the bytes, which stops it; ended_ tells them apart.
        if (ended_) return std::nullopt;
        continue;
      }
      if (at_ + 1 < b_.size() && b_[at_] == '<' &&
          (is_ascii_alpha(b_[at_ + 1]) ||
           (b_[at_ + 1] == '/' && at_ + 2 < b_.size() && is_ascii_alpha(b_[at_ + 2])))) {
        // Reading the attributes, rather than looking for the next ">", keeps a ">" or "<meta"
        // inside a quoted value from being taken for markup.
        skip_tag();
        if (ended_) return std::nullopt;
        continue;
      }
      if (starts("<!") || starts("</") || starts("<?")) {
        const std::size_t end = b_.find('>', at_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        at_ = end + 1;
        continue;
      }
      ++at_;
    }
    return std::nullopt;
  }

 private:
  bool starts(std::string_view s) const { return b_.substr(at_).starts_with(s); }
  // The byte at the position; marks the end of the bytes when there is none.
  std::optional<char> peek() {
    if (at_ >= b_.size()) {
      // Nothing clears this flag, so running out of bytes anywhere ends the whole prescan.
      ended_ = true;
      return std::nullopt;
    }
    return b_[at_];
  }

  // Reads all attributes before deciding, since http-equiv may follow content. A charset taken
  // from content counts only together with http-equiv="content-type"; a charset attribute needs no
  // such partner.
  std::optional<std::string_view> meta() {
    std::vector<std::string> seen;
    bool got_pragma = false;
    std::optional<bool> need_pragma;
    std::optional<std::string_view> charset;
    while (auto attribute = next_attribute()) {
      // The first attribute of a name wins; repeats are ignored.
      if (std::find(seen.begin(), seen.end(), attribute->name) != seen.end()) continue;
      seen.push_back(attribute->name);
      if (attribute->name == "http-equiv") {
        got_pragma = got_pragma || attribute->value == "content-type";
      } else if (attribute->name == "content" && !charset) {
        if (auto from_content = charset_in_content(attribute->value)) {
          charset = from_content;
          need_pragma = true;
        }
      } else if (attribute->name == "charset") {
        // Replaces what content gave, even with none when the label is unknown.
        charset = encoding_for_label(attribute->value);
        need_pragma = false;
      }
    }
    if (ended_ || !need_pragma || (*need_pragma && !got_pragma) || !charset) return std::nullopt;
    if (*charset == "utf-16be" || *charset == "utf-16le") return "utf-8";
    if (*charset == "x-user-defined") return "windows-1252";
    return charset;
  }

  void skip_tag() {
    while (at_ < b_.size() && !is_prescan_space(b_[at_]) && b_[at_] != '>') ++at_;
    // Stops on the ">" without passing it; the main loop steps over it as plain text.
    while (next_attribute()) {
    }
  }

  // "Get an attribute" of the prescan; values are lower-cased as it does.
  std::optional<PrescanAttribute> next_attribute() {
    while (at_ < b_.size() && (is_prescan_space(b_[at_]) || b_[at_] == '/')) ++at_;
    auto c = peek();
    if (!c || *c == '>') return std::nullopt;
    PrescanAttribute attribute;
    while (true) {
      c = peek();
      if (!c) return std::nullopt;
      // A "=" in first place belongs to the name, so it does not end an empty one.
      if (*c == '=' && !attribute.name.empty()) {
        ++at_;
        break;
      }
      if (is_prescan_space(*c)) {
        while (at_ < b_.size() && is_prescan_space(b_[at_])) ++at_;
        c = peek();
        if (!c) return std::nullopt;
        // Something other than "=" after the spaces starts the next attribute, and the position is
        // already on it.
        if (*c != '=') return attribute;
        ++at_;
        break;
      }
      if (*c == '/' || *c == '>') return attribute;
      attribute.name += ascii_lower(*c);
      ++at_;
    }
    while (at_ < b_.size() && is_prescan_space(b_[at_])) ++at_;
    c = peek();
    if (!c) return std::nullopt;
    if (*c == '"' || *c == '\'') {
      const char quote = *c;
      while (true) {
        // The first step passes the opening quote, later ones the character just added.
        ++at_;
        c = peek();
        if (!c) return std::nullopt;
        if (*c == quote) {
          ++at_;
          return attribute;
        }
        attribute.value += ascii_lower(*c);
      }
    }
    if (*c == '>') return attribute;
    while (true) {
      c = peek();
      if (!c) return std::nullopt;
      // A slash does not end an unquoted value, so content=text/html is read whole.
      if (is_prescan_space(*c) || *c == '>') return attribute;
      attribute.value += ascii_lower(*c);
      ++at_;
    }
  }

  // The charset parameter of a meta element's content ("text/html; charset=iso-8859-1").
  static std::optional<std::string_view> charset_in_content(std::string_view content) {
    std::size_t at = 0;
    while (true) {
      at = content.find("charset", at);
      if (at == std::string_view::npos) return std::nullopt;
      at += 7;
      while (at < content.size() && is_prescan_space(content[at])) ++at;
      // The word without "=" is passed over and the search resumes from here: in "charset
      // charset=gbk" the second one counts.
      if (at >= content.size() || content[at] != '=') continue;
      ++at;
      while (at < content.size() && is_prescan_space(content[at])) ++at;
      if (at >= content.size()) return std::nullopt;
      if (content[at] == '"' || content[at] == '\'') {
        const std::size_t close = content.find(content[at], at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        // In "charset='gbk'" the quotes are at 8 and 12, so three characters from 9 are the label.
        return encoding_for_label(content.substr(at + 1, close - at - 1));
      }
      std::size_t end = at;
      while (end < content.size() && !is_prescan_space(content[end]) && content[end] != ';') ++end;
      return encoding_for_label(content.substr(at, end - at));
    }
  }

  // A view only: the caller's bytes must outlive the object.
  std::string_view b_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace

std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type) {
  if (auto bom = bom_encoding(body))
    return decode_as_encoding(body.substr(bom->second), bom->first);
  if (auto declared = header_encoding(content_type)) return decode_as_encoding(body, *declared);
  return decode_as_encoding(body, undeclared_encoding(body));
}

std::optional<std::string_view> prescan_meta_charset(std::string_view bytes) {
  // The result views the label table or a literal, so it stays valid after the temporary object is
  // gone.
  return Prescan(bytes).run();
}

std::string decode_html_page(std::string_view body, std::optional<std::string_view> content_type) {
  if (auto bom = bom_encoding(body))
    return decode_as_encoding(body.substr(bom->second), bom->first);
  if (auto declared = header_encoding(content_type)) return decode_as_encoding(body, *declared);
  // Comes after the header, so a meta element cannot override a known charset sent with the
  // response.
  if (auto declared = prescan_meta_charset(body)) return decode_as_encoding(body, *declared);
  return decode_as_encoding(body, undeclared_encoding(body));
}

}  // namespace doroze
