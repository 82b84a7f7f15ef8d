// Feeds arbitrary bytes to the Markdown parser. Besides crashes, hangs and
// sanitizer reports, it checks what must hold for every text: the HTML is
// valid UTF-8 and every collected heading stands in it with its id.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/markdown_frontmatter.hpp"
#include "formats/markdown_render.hpp"
#include "formats/markdown_slug.hpp"
#include "support/utf8.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!doroze::check_utf8(bytes)) return 0;

  const auto split = doroze::markdown::split_frontmatter(bytes);
  require(split.body.data() >= bytes.data() &&
          split.body.data() + split.body.size() <= bytes.data() + bytes.size());
  const auto rendered = doroze::markdown::render_body(split.body);
  require(doroze::check_utf8(rendered.html).ok());
  for (const auto& heading : rendered.headings) {
    require(heading.level >= 1 && heading.level <= 6);
    require(heading.id == doroze::heading_slug(heading.text));
    const std::string tag = "<h" + std::to_string(heading.level) + " id=\"" + heading.id + "\">";
    require(rendered.html.find(tag) != std::string::npos);
  }
  return 0;
}
