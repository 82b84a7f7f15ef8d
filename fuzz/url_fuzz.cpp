// The web address parser on arbitrary text: an address that parses serialises to a form that
// reads back as itself, also when it was resolved against a base, and every piece of it is
// valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feeds/url/url.hpp"
#include "support/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check_round_trip(const doroze::Url& url) {
  require(doroze::check_utf8(url.href()).ok());
  auto again = doroze::Url::parse(url.href());
  require(again.ok());
  require(again->href() == url.href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first line is a reference, the rest a base.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!doroze::check_utf8(input).ok()) return 0;
  const std::size_t cut = std::min(input.find('\n'), input.size());
  const std::string_view reference = input.substr(0, cut);
  const std::string_view base_text = input.substr(std::min(cut + 1, input.size()));

  if (auto url = doroze::Url::parse(reference)) check_round_trip(*url);
  if (auto base = doroze::Url::parse(base_text)) {
    check_round_trip(*base);
    if (auto resolved = doroze::Url::parse(reference, &*base)) check_round_trip(*resolved);
  }
  return 0;
}
