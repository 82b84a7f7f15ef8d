#include "support/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace doroze::text {

std::optional<std::string_view> Lines::next() {
  if (rest_.empty()) return std::nullopt;
  const void* lf = std::memchr(rest_.data(), '\n', rest_.size());
  std::string_view line;
  if (lf == nullptr) {
    line = rest_;
    rest_ = {};
  } else {
    const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - rest_.data());
    line = rest_.substr(0, at);
    rest_.remove_prefix(at + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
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
  return text.back() == '\n' ? count : count + 1;
}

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
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

using CaseMapping = void (*)(const char*, uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*,
                             UErrorCode&);

// ICU takes 32-bit lengths: map very long texts in pieces cut at
// character boundaries.
void map_case(CaseMapping mapping, std::string_view text, std::string& out) {
  constexpr std::size_t kPiece = std::size_t{1} << 28;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(std::min(text.size(), kPiece)));
  while (!text.empty()) {
    std::size_t take = std::min(text.size(), kPiece);
    while (take < text.size() && is_continuation(static_cast<unsigned char>(text[take]))) --take;
    UErrorCode status = U_ZERO_ERROR;
    mapping("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(take)), sink, nullptr,
            status);
    text.remove_prefix(take);
  }
}

}  // namespace

std::string to_lower(std::string_view text) {
  std::string out;
  if (is_ascii(text)) {
    out.assign(text);
    for (char& c : out) c = ascii_lower(c);
  } else {
    map_case(&icu::CaseMap::utf8ToLower, text, out);
  }
  return out;
}

std::string to_upper(std::string_view text) {
  std::string out;
  if (is_ascii(text)) {
    out.assign(text);
    for (char& c : out) c = ascii_upper(c);
  } else {
    map_case(&icu::CaseMap::utf8ToUpper, text, out);
  }
  return out;
}

}  // namespace doroze::text
