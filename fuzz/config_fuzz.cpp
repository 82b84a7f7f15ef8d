// Feeds arbitrary bytes to the settings reader. Besides crashes and sanitizer reports, it checks
// that every record it accepts is written as a text that reads back as the same record, in both
// the compact and the pretty form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config.hpp"
#include "support/json.hpp"
#include "support/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto parsed = doroze::parse_strict(bytes);
  if (!parsed) return 0;
  auto config = doroze::read_json<doroze::DorozeConfig>(*parsed);
  if (!config) {
    require(!config.error().empty());
    return 0;
  }
  const doroze::Json written = doroze::to_json(*config);
  for (const std::string& text : {doroze::to_compact(written), doroze::to_pretty(written)}) {
    require(doroze::check_utf8(text).ok());
    auto reparsed = doroze::parse_strict(text);
    require(reparsed.ok());
    auto again = doroze::read_json<doroze::DorozeConfig>(*reparsed);
    require(again.ok() && *again == *config);
  }
  return 0;
}
