// The Fountain parser on arbitrary bytes: never more elements than lines, at least one page.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "format_fuzz_support.hpp"
#include "formats/parsers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto answer = doroze::parse_fountain(bytes, "a.fountain");
  if (const auto* content = fuzz_support::check_answer(answer)) {
    const auto& script = std::get<doroze::FountainContent>(*content);
    // Line breaks plus one, so text after the last break counts too: "a\nb" has one break and two
    // lines. Empty input counts as one line, and its page estimate must still be at least 1.
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    fuzz_support::require(script.elements.size() <= lines && script.page_estimate >= 1 &&
                          script.scene_count <= script.elements.size());
  }
  return 0;
}
