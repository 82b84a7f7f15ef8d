/*
 * Turns the bytes of an HTTP body into UTF-8. decode_body_text takes the encoding from a
 * byte-order mark or from the declared charset, whose label encoding_for_label maps to a standard
 * name. That name then selects the decoder: UTF-8 repair, one of two special cases, or an ICU
 * converter. If ICU cannot do the work, the bytes are read as UTF-8, so the caller gets text
 * either way.
 */
#include "feeds/fetch/charset.hpp"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "feeds/fetch/encoding_labels.hpp"
#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The result is a view into `s` and lives no longer than the text behind it.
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
  // Names are compared exactly, so entries stay in lower case. UTF-8, "replacement" and
  // "x-user-defined" are absent because decode_body_text handles them before it looks here.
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
  // ICU calls do nothing when handed a failed status, and a success may leave a warning in it, so
  // each step starts from a clean one.
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()),
                                  static_cast<int32_t>(units.size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // `n` is the count of units written, without the terminator; the rest of the buffer is cut off.
  units.resize(static_cast<std::size_t>(n));
  // Three bytes per unit are enough: a single unit needs at most three, and a surrogate pair needs
  // four for its two units. U+1F600, for instance, reserves six and uses four.
  std::string out(units.size() * 3, '\0');
  int32_t length = 0;
  status = U_ZERO_ERROR;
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
  // The binary search relies on kEncodingLabels being sorted by label in byte order; an entry out
  // of place could be missed.
  const EncodingLabel* it = std::lower_bound(
      begin, end, key, [](const EncodingLabel& e, const std::string& k) { return e.label < k; });
  // lower_bound gives the first label not less than the key, which for an unknown label is a
  // different one or the end.
  if (it == end || it->label != key) return std::nullopt;
  return it->encoding;
}

std::optional<std::string> content_type_charset(std::string_view content_type) {
  // Parameters follow the media type, separated by ";".
  std::size_t at = content_type.find(';');
  // `at` is a position in the whole value, `next` one in `rest`. For "text/html; charset=utf-8;
  // x=1", `at` is 9 and `next` 14, so the following round starts at 9 + 1 + 14 = 24, the second
  // ";".
  while (at != std::string_view::npos) {
    std::string_view rest = content_type.substr(at + 1);
    const std::size_t next = rest.find(';');
    std::string_view parameter = trim_space(rest.substr(0, next));
    const std::size_t eq = parameter.find('=');
    if (eq != std::string_view::npos &&
        ascii_lower(trim_space(parameter.substr(0, eq))) == "charset") {
      std::string_view value = trim_space(parameter.substr(eq + 1));
      // The size check keeps a lone quote from counting as both the opening and the closing one.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      // An empty value does not end the search: "a/b; charset=; charset=gbk" gives "gbk".
      if (!value.empty()) return std::string(value);
    }
    at = next == std::string_view::npos ? next : at + 1 + next;
  }
  return std::nullopt;
}

std::string decode_body_text(std::string_view body, std::optional<std::string_view> content_type) {
  std::string_view encoding = "utf-8";
  // The mark is removed from the local view, since it would otherwise show up as U+FEFF at the
  // start of the text.
  if (body.starts_with("\xEF\xBB\xBF")) {
    body.remove_prefix(3);
  } else if (body.starts_with("\xFE\xFF")) {
    body.remove_prefix(2);
    encoding = "utf-16be";
  } else if (body.starts_with("\xFF\xFE")) {
    body.remove_prefix(2);
    encoding = "utf-16le";
  } else if (content_type) {
    if (auto label = content_type_charset(*content_type)) {
      // The name comes from the label table, so it stays valid after `label` is gone.
      encoding = encoding_for_label(*label).value_or("utf-8");
    }
  }

  if (encoding == "utf-8") return lossy_utf8(body);
  // The whole body, whatever its length, becomes a single U+FFFD.
  if (encoding == "replacement") return body.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  if (encoding == "x-user-defined") {
    std::string out;
    out.reserve(body.size() * 2);
    for (char c : body) {
      const unsigned char b = static_cast<unsigned char>(c);
      // ASCII stays as it is, and 0x80 to 0xFF map to U+F780 to U+F7FF. The unsigned copy matters
      // where char is signed, as high bytes would be negative there.
      append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{0xF780u + b - 0x80u});
    }
    return out;
  }
  if (const char* name = icu_converter_name(encoding)) {
    if (auto text = decode_with_icu(body, name)) return std::move(*text);
  }
  // Reached when the encoding has no ICU name or the conversion failed.
  return lossy_utf8(body);
}

}  // namespace doroze
