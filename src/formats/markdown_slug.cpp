#include "formats/markdown_slug.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "support/ascii.hpp"
#include "support/slug.hpp"

namespace doroze {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Joins the alphanumeric runs of `text` with single hyphens; `next` yields
// (is_alphanumeric, bytes) for each character in turn.
class SlugBuilder {
 public:
  void add(bool alphanumeric, std::string_view bytes) {
    if (!alphanumeric) {
      separator_pending_ = true;
      return;
    }
    if (separator_pending_ && !slug_.empty()) slug_ += '-';
    separator_pending_ = false;
    slug_ += bytes;
  }
  std::string take() { return std::move(slug_); }

 private:
  std::string slug_;
  bool separator_pending_ = false;
};

std::string ascii_slug(std::string_view text) {
  SlugBuilder builder;
  for (char c : text) {
    const bool alnum = is_ascii_alnum(c);
    const char lower = ascii_lower(c);
    builder.add(alnum, std::string_view(&lower, 1));
  }
  return builder.take();
}

}  // namespace

std::string heading_slug(std::string_view text) {
  if (is_ascii(text)) return ascii_slug(text);

  icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale gives the language-neutral full mapping, with the final
  // form of sigma at the end of a word.
  lowered.toLower(icu::Locale::getRoot());

  SlugBuilder builder;
  std::string bytes;
  const int32_t length = lowered.length();
  for (int32_t i = 0; i < length;) {
    const UChar32 c = lowered.char32At(i);
    i += U16_LENGTH(c);
    bytes.clear();
    icu::UnicodeString(c).toUTF8String(bytes);
    builder.add(is_alphanumeric(static_cast<char32_t>(c)), bytes);
  }
  return builder.take();
}

}  // namespace doroze
