// Feeds arbitrary bytes to the Markdown handler. Besides crashes, hangs and
// sanitizer reports, it checks what must hold for every valid text: the HTML
// is valid UTF-8 and every table-of-contents entry stands in it as a heading
// with its id; invalid UTF-8 is refused with the encoding error.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/markdown_slug.hpp"
#include "formats/registry.hpp"
#include "support/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const doroze::FormatRegistry registry = doroze::new_format_registry();
  static const doroze::FormatHandler* const handler = doroze::detect_format(registry, "fuzz.md");
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto parsed = handler->parse(bytes, "fuzz.md");
  if (!doroze::check_utf8(bytes)) {
    require(!parsed && parsed.error().rfind("encoding error: ", 0) == 0);
    return 0;
  }
  require(parsed.ok());
  const auto& content = std::get<doroze::MarkdownContent>(*parsed);
  require(doroze::check_utf8(content.html).ok());
  for (const auto& entry : content.toc) {
    require(entry.level >= 1 && entry.level <= 6);
    require(entry.id == doroze::heading_slug(entry.text));
    const std::string tag = "<h" + std::to_string(entry.level) + " id=\"" + entry.id + "\">";
    require(content.html.find(tag) != std::string::npos);
  }
  return 0;
}
