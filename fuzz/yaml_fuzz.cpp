// The YAML parser on arbitrary bytes: libyaml's reader and our value checks.
#include <cstdint>
#include <string_view>

#include "format_fuzz_support.hpp"
#include "formats/parsers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto answer = doroze::parse_yaml(bytes, "a.yaml");
  if (const auto* content = fuzz_support::check_answer(answer)) {
    const auto& yaml = std::get<doroze::YamlContent>(*content);
    fuzz_support::require(yaml.documents >= 1 && yaml.raw == bytes);
  }
  return 0;
}
