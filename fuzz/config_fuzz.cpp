// Feeds arbitrary bytes to the settings reader. Besides crashes and sanitizer reports, it checks
// that every record it accepts is written as a text that reads back as the same record, in both
// the compact and the pretty form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config_json.hpp"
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
  auto config = doroze::read_config(*parsed);
  if (!config) {
    require(!config.error().empty());
    return 0;
  }
  for (const std::string& text : {doroze::serialize_doroze_config(*config),
                                  doroze::to_pretty(doroze::config_to_json(*config))}) {
    require(doroze::check_utf8(text).ok());
    auto reparsed = doroze::parse_strict(text);
    require(reparsed.ok());
    auto again = doroze::read_config(*reparsed);
    require(again.ok() && *again == *config);
  }
  return 0;
}
