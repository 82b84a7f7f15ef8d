// The JSON viewer's parser on arbitrary bytes: besides crashes, hangs and sanitizer reports,
// a rendered text must read back to itself with the same depth.
#include <cstdint>
#include <string_view>

#include "format_fuzz_support.hpp"
#include "formats/parsers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto first = doroze::render_json(bytes, "a.json");
  const auto* content = fuzz_support::check_answer(first);
  if (content == nullptr) return 0;
  const auto& json = std::get<doroze::JsonContent>(*content);
  fuzz_support::require(json.size_bytes == size);
  const auto again = doroze::render_json(json.raw, "a.json");
  fuzz_support::require(again.ok());
  const auto& second = std::get<doroze::JsonContent>(*again);
  fuzz_support::require(second.raw == json.raw && second.depth == json.depth);
  return 0;
}
