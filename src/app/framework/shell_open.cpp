#include "app/framework/shell_open.hpp"

#include <array>

#include "feeds/url/url.hpp"

namespace doroze {
namespace {

// ASCII letters, digits and "_": the serialised form is ASCII (hosts in punycode, everything
// else percent-encoded), so this is the page's "\w" too.
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::optional<std::string> shell_open_address(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return std::nullopt;
  static constexpr std::array<std::string_view, 4> kPrefixes = {"http://", "https://",
                                                                "mailto:", "tel:"};
  const std::string& href = parsed->href();
  for (const std::string_view prefix : kPrefixes) {
    if (parsed->scheme() + (prefix.ends_with("//") ? "://" : ":") != prefix) continue;
    // The prefix, a word character, and at least one more character.
    if (href.size() < prefix.size() + 2 || !is_word_char(href[prefix.size()])) return std::nullopt;
    return href;
  }
  return std::nullopt;
}

}  // namespace doroze
