/*
 * Turns titles into names fit for folders. Text is lower-cased, then fed one character at a time
 * to a builder that keeps letters and digits, writes hyphens and holds back the separator for
 * other characters until something follows it. The finished slug is trimmed, cut to its byte limit
 * and may be joined to a date; a numbered suffix settles clashes between names.
 */
#include "support/slug.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "support/ascii.hpp"
#include "support/utf8.hpp"

namespace doroze {

bool is_alphanumeric(char32_t c) {
  const auto code = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code, UCHAR_ALPHABETIC)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(code));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::u32string lowered_code_points(std::string_view text) {
  icu::UnicodeString lowered = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale gives the language-neutral full mapping, with the final form of sigma at the
  // end of a word.
  lowered.toLower(icu::Locale::getRoot());
  std::u32string out;
  // The UTF-16 length is an upper bound: a character outside the basic plane takes two units there
  // but one here.
  out.reserve(static_cast<std::size_t>(lowered.length()));
  const int32_t length = lowered.length();
  for (int32_t i = 0; i < length;) {
    const UChar32 c = lowered.char32At(i);
    i += U16_LENGTH(c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

namespace {

// The slug of text already lower-cased, one character at a time. Words are the runs of letters,
// digits and hyphens (space, "-" and "_" count as hyphens); a run of other characters between
// two words becomes one "-".
class SlugBuilder {
 public:
  void letter(char32_t c) {
    flush_separator();
    append_utf8(slug_, c);
  }
  void hyphen() {
    flush_separator();
    slug_ += '-';
  }
  // Nothing is written yet, so a run of such characters leaves one mark, and a run at the start or
  // the end leaves none. In "Hello, World!" the comma sets the mark, the space writes it and then
  // its own hyphen, giving "hello--world", and the "!" is dropped.
  void other() { separator_pending_ = !slug_.empty(); }

  // Trimming comes before the cut, so leading hyphens do not use up the byte limit.
  std::string take() {
    std::size_t begin = 0, end = slug_.size();
    while (begin < end && slug_[begin] == '-') ++begin;
    while (end > begin && slug_[end - 1] == '-') --end;
    const std::string_view slug = std::string_view(slug_).substr(begin, end - begin);
    return std::string(utf8_prefix(slug, kMaxSlugBytes));
  }

 private:
  void flush_separator() {
    if (separator_pending_) slug_ += '-';
    separator_pending_ = false;
  }

  std::string slug_;
  bool separator_pending_ = false;
};

void add_character(SlugBuilder& builder, char32_t c) {
  if (c == U' ' || c == U'-' || c == U'_') {
    builder.hyphen();
  } else if (is_alphanumeric(c)) {
    builder.letter(c);
  } else {
    builder.other();
  }
}

}  // namespace

std::string slugify(std::string_view text) {
  SlugBuilder builder;
  // ASCII needs no ICU: lowering byte by byte gives the same characters.
  if (is_ascii(text)) {
    for (const char byte : text) {
      const char c = ascii_lower(byte);
      add_character(builder, static_cast<char32_t>(static_cast<unsigned char>(c)));
    }
    return builder.take();
  }
  for (const char32_t c : lowered_code_points(text)) add_character(builder, c);
  return builder.take();
}

std::string entry_stem(std::string_view title, const std::optional<std::string>& date) {
  constexpr std::size_t kDay = 10;
  std::string stem;
  // The eleventh byte must not continue a character, or the cut would split it:
  // "2024-03-05T08:00:00Z" passes, as "T" starts a new one.
  if (date && date->size() >= kDay &&
      (date->size() == kDay || !is_utf8_continuation((*date)[kDay]))) {
    stem = date->substr(0, kDay);
  } else {
    stem = "undated";
  }
  stem += '-';
  stem += slugify(title);
  return stem;
}

std::string first_free_name(std::string_view base,
                            const std::function<bool(std::string_view)>& taken) {
  std::string name(base);
  // The number is added to `base`, not to the last attempt: after "a-2" comes "a-3", not "a-2-3".
  for (unsigned n = 2; taken(name); ++n) name = std::string(base) + "-" + std::to_string(n);
  return name;
}

}  // namespace doroze
