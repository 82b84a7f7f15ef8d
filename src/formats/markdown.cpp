#include "formats/markdown.hpp"

namespace doroze {

Result<ParsedContent> parse_markdown(std::string_view /*text*/) {
  return fail("markdown parser not built");
}

}  // namespace doroze
