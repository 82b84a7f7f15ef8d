/*
 * Parses version text into numbers and identifiers, prints it back, and orders two versions.
 * Parsing peels the text from the right, first build metadata, then pre-release, so that exactly
 * three dotted numbers remain. Comparison goes from the major number down and stops at the first
 * difference, relying on the parser having checked the identifiers' characters.
 */
#include "app/update/semver.hpp"

#include <fmt/format.h>

#include <charconv>

namespace doroze {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

bool parse_number(std::string_view s, uint64_t& out) {
  // Accepts "0" but not "01" or an empty string. A number too large for 64 bits passes this line
  // and is refused through ec below.
  if (!all_digits(s) || (s.size() > 1 && s.front() == '0')) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size();
}

bool valid_identifier(std::string_view s) {
  return !s.empty() && s.find_first_not_of(
                           "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq"
                           "rstuvwxyz-") == std::string_view::npos;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and an empty string gives one empty part.
// The callers thereby refuse stray dots and a bare trailing "+" or "-".
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string text = fmt::format("{}.{}.{}", major, minor, patch);
  for (size_t i = 0; i < pre.size(); ++i) text += (i == 0 ? "-" : ".") + pre[i];
  if (!build.empty()) text += "+" + build;
  return text;
}

Result<SemVer> parse_semver(std::string_view text) {
  const std::string original(text);
  if (text.starts_with('v')) text.remove_prefix(1);
  SemVer v;
  // The "+" must be handled before the "-", because build metadata may itself contain hyphens:
  // "1.0.0+a-b" has no pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    for (const auto id : split_dots(v.build)) {
      if (!valid_identifier(id)) return fail(fmt::format("invalid version: {}", original));
    }
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (const auto id : split_dots(text.substr(dash + 1))) {
      // Leading zeros are refused only in numeric identifiers: "01" fails, "0" and "0a" pass.
      if (!valid_identifier(id) || (all_digits(id) && id.size() > 1 && id.front() == '0')) {
        return fail(fmt::format("invalid version: {}", original));
      }
      v.pre.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const auto core = split_dots(text);
  if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
      !parse_number(core[2], v.patch)) {
    return fail(fmt::format("invalid version: {}", original));
  }
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release ranks below the release of the same numbers.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const bool an = all_digits(a.pre[i]), bn = all_digits(b.pre[i]);
    // Two numeric identifiers compare by value, so "beta.2" ranks below "beta.11", where a text
    // comparison would reverse them. A numeric identifier ranks below one with letters or hyphens.
    if (an && bn) {
      uint64_t x = 0, y = 0;
      std::from_chars(a.pre[i].data(), a.pre[i].data() + a.pre[i].size(), x);
      std::from_chars(b.pre[i].data(), b.pre[i].data() + b.pre[i].size(), y);
      if (auto c = x <=> y; c != 0) return c;
    } else if (an != bn) {
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a.pre[i].compare(b.pre[i]) <=> 0; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal, so the longer list wins: "alpha" ranks below "alpha.1".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace doroze
