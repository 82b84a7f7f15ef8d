/*
 * Splits text into lines, takes paths apart and maps letter case. Lines and path parts are views
 * into the caller's text, which must outlive them; case mapping builds a new string, with a direct
 * route for ASCII and ICU for the rest.
 */
#include "support/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace doroze::text {

std::optional<std::string_view> Lines::next_as_written() {
  if (rest_.empty()) return std::nullopt;
  const void* lf = std::memchr(rest_.data(), '\n', rest_.size());
  const std::size_t end =
      lf == nullptr ? rest_.size()
                    : static_cast<std::size_t>(static_cast<const char*>(lf) - rest_.data());
  const std::string_view line = rest_.substr(0, end);
  // The last line may have no LF to skip, so the step is capped at what is left.
  rest_.remove_prefix(std::min(end + 1, rest_.size()));
  return line;
}

std::optional<std::string_view> Lines::next() {
  auto line = next_as_written();
  // Only a line that an LF ended has its line break left behind it.
  const bool ended_by_line_feed = line && line->data() + line->size() != rest_.data();
  // For "a\r\nb\r" this yields "a" and then "b\r": the last line ends exactly where `rest_` now
  // starts, so its CR is text.
  if (ended_by_line_feed && line->ends_with('\r')) line->remove_suffix(1);
  return line;
}

std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t count = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
    ++count;
    p = static_cast<const char*>(lf) + 1;
  }
  // "a\nb" holds one LF and an unfinished line, so 2; "a\nb\n" holds two LFs and nothing after
  // them, also 2.
  return text.back() == '\n' ? count : count + 1;
}

// Works backwards from the end. For "a/b/./" it drops the slash, finds ".", moves `end` before it
// and goes round again to answer "b".
std::optional<std::string_view> file_name(std::string_view path) {
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    if (end == 0) return std::nullopt;
    std::size_t start = end;
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
    const std::string_view name = path.substr(start, end - start);
    if (name == ".") {
      end = start;
      continue;
    }
    if (name == "..") return std::nullopt;
    return name;
  }
}

std::optional<std::string_view> extension(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  // "a.tar.gz" gives "gz", while ".profile" gives none because its only dot comes first.
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

namespace {

using CaseMapping = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                             UErrorCode&);

// ICU takes 32-bit lengths: map very long texts in pieces cut at
// character boundaries.
void map_case(CaseMapping mapping, std::string_view text, std::string& out) {
  constexpr std::size_t kPiece = std::size_t{1} << 28;
  // The sink appends to `out`, so the mapped pieces join up in order. The size hint is capped at
  // one piece to fit 32 bits.
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(std::min(text.size(), kPiece)));
  while (!text.empty()) {
    std::size_t take = utf8_prefix(text, kPiece).size();
    // A run of continuation bytes that long is no UTF-8 at all: cut it anywhere.
    if (take == 0) take = std::min(text.size(), kPiece);
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale name selects ICU's root rules, so the user's language does not alter the
    // result.
    mapping("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(take)), sink, nullptr,
            status);
    text.remove_prefix(take);
  }
}

}  // namespace

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  std::string out;
  map_case(&icu::CaseMap::utf8ToLower, text, out);
  return out;
}

// The result can be longer than the input: "ß" becomes "SS".
std::string to_upper(std::string_view text) {
  if (is_ascii(text)) return ascii_upper(text);
  std::string out;
  map_case(&icu::CaseMap::utf8ToUpper, text, out);
  return out;
}

}  // namespace doroze::text
