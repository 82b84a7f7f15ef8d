// The UTF-8 owner on arbitrary bytes: every vector kernel and the portable one agree with the
// exact decoder, the stream validator gives the same answer however the bytes are cut, the
// lossy conversion always gives valid text, and trimming valid text stays inside it.
#include <simdjson.h>

#include <cstdint>
#include <string_view>

#include "format_fuzz_support.hpp"
#include "support/trim.hpp"
#include "support/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz_support::require;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  doroze::Utf8Fault fault;
  const bool valid = !doroze::find_utf8_fault(bytes, fault);
  for (const auto* kernel : simdjson::get_available_implementations()) {
    if (kernel->supported_by_runtime_system()) {
      require(kernel->validate_utf8(bytes.data(), bytes.size()) == valid);
    }
  }
  require(doroze::check_utf8(bytes).ok() == valid);

  // Cut in three pieces at places taken from the first two bytes.
  const std::size_t a = size > 0 ? data[0] % (size + 1) : 0;
  const std::size_t b = size > 1 ? a + data[1] % (size - a + 1) : a;
  doroze::Utf8StreamValidator stream;
  stream.feed(bytes.substr(0, a));
  stream.feed(bytes.substr(a, b - a));
  stream.feed(bytes.substr(b));
  require(stream.finish() == valid);

  const std::string lossy = doroze::lossy_utf8(bytes);
  require(doroze::is_valid_utf8(lossy));
  if (valid) {
    require(lossy == bytes);
    const std::string_view trimmed = doroze::text::trim(bytes);
    require(trimmed.data() >= bytes.data() &&
            trimmed.data() + trimmed.size() <= bytes.data() + bytes.size());
    require(doroze::is_valid_utf8(trimmed));
  }
  return 0;
}
