/*
 * Builds the slug one character at a time: ASCII text goes byte by byte, other text through its
 * lowered code points, and both feed a SlugBuilder that decides where the hyphens go.
 */
#include "formats/markdown_slug.hpp"

#include "support/ascii.hpp"
#include "support/slug.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// Joins the alphanumeric runs of `text` with single hyphens; `next` yields
// (is_alphanumeric, bytes) for each character in turn.
class SlugBuilder {
 public:
  void add(bool alphanumeric, std::string_view bytes) {
    if (!alphanumeric) {
      separator_pending_ = true;
      return;
    }
    // A separator is written only once a later character needs it, so none ends up at either end:
    // " a -- b!" gives "a-b".
    if (separator_pending_ && !slug_.empty()) slug_ += '-';
    // Cleared even when no hyphen was written; otherwise the leading space of " ab" would come out
    // late, as "a-b".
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

  SlugBuilder builder;
  std::string bytes;
  for (const char32_t c : lowered_code_points(text)) {
    bytes.clear();
    append_utf8(bytes, c);
    builder.add(is_alphanumeric(c), bytes);
  }
  return builder.take();
}

}  // namespace doroze
