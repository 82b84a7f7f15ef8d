#include "feeds/limits/reading_limits.hpp"

#include "support/utf8.hpp"

namespace doroze {

void cap_text(std::string& text, std::size_t max_bytes) {
  if (text.size() > max_bytes) text.resize(utf8_prefix(text, max_bytes).size());
}

}  // namespace doroze
