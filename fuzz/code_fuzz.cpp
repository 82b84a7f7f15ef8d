// The source-code and plain-text parsers and format detection on arbitrary bytes: the first
// line of the input is taken as the path, the rest as the content.
#include <cstdint>
#include <string_view>

#include "format_fuzz_support.hpp"
#include "formats/parsers.hpp"
#include "formats/registry.hpp"
#include "support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = std::min(input.find('\n'), input.size());
  const std::string_view path = input.substr(0, cut);
  const std::string_view bytes = input.substr(std::min(cut + 1, input.size()));

  static const doroze::FormatRegistry registry = doroze::new_format_registry();
  (void)doroze::detect_format(registry, path);

  const bool valid = doroze::check_utf8(bytes).ok();
  const auto code = doroze::parse_code(bytes, path);
  fuzz_support::check_answer(code);
  fuzz_support::require(code.ok() == valid);
  const auto plain = doroze::parse_plaintext(bytes, path);
  fuzz_support::check_answer(plain);
  fuzz_support::require(plain.ok() == valid);
  return 0;
}
