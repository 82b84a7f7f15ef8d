/*
 * Picks the time ceiling for a kind of fetch, and cuts overlong text in place.
 */
#include "feeds/limits/reading_limits.hpp"

#include "support/utf8.hpp"

namespace doroze {

std::chrono::milliseconds TimeLimits::of(FetchKind kind) const {
  switch (kind) {
    case FetchKind::Feed:
      return feed;
    case FetchKind::Page:
      return page;
    case FetchKind::Picture:
      return picture;
    case FetchKind::Icon:
      return icon;
  }
  // Reached only by a value outside the enumerators.
  return page;
}

void cap_text(std::string& text, std::size_t max_bytes) {
  if (text.size() > max_bytes) text.resize(utf8_prefix(text, max_bytes).size());
}

}  // namespace doroze
