// The INI parser on arbitrary bytes: it fails only on invalid UTF-8.
#include <cstdint>
#include <string_view>

#include "format_fuzz_support.hpp"
#include "formats/parsers.hpp"
#include "support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto answer = doroze::parse_ini(bytes, "a.ini");
  fuzz_support::check_answer(answer);
  fuzz_support::require(answer.ok() == doroze::check_utf8(bytes).ok());
  return 0;
}
