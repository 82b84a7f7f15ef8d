#pragma once
// Slugs: the names the feed store makes from titles. A slug holds only lower-case letters,
// digits and "-", is at most 60 bytes of UTF-8, and may be empty.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace doroze {

inline constexpr std::size_t kMaxSlugBytes = 60;

// Whether `c` is a letter or digit in the Unicode sense: the Alphabetic property, or a Numeric
// general category (Nd, Nl, No).
bool is_alphanumeric(char32_t c);

// The code points of `text` under the full, language-neutral lower-case mapping (with the final
// form of sigma at the end of a word); an invalid sequence reads as U+FFFD.
std::u32string lowered_code_points(std::string_view text);

// The text lower-cased by the full Unicode mapping (final sigma included); letters and digits
// stay, each space, "-" or "_" becomes "-", and each run of any other characters becomes one "-"
// between the words it separates. Leading and trailing "-" go; the result is cut to 60 bytes at
// a character boundary (so a cut slug may end with "-"). "Hello, World!" gives "hello--world".
// `text` must be valid UTF-8.
std::string slugify(std::string_view text);

// An entry's folder name: the first ten bytes of its date (the calendar day of an RFC 3339
// text) when there are that many and they end on a character boundary, else "undated"; then
// "-" and the slug of the title. "2024-03-05-hello-world", "undated-hello-world".
std::string entry_stem(std::string_view title, const std::optional<std::string>& date);

// The first of `base`, `base`-2, `base`-3, ... that `taken` says is free: how a later article,
// or a later picture of an article, whose name another already holds gets a name of its own.
std::string first_free_name(std::string_view base,
                            const std::function<bool(std::string_view)>& taken);

}  // namespace doroze
