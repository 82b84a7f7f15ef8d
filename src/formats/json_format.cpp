/*
 * Checks bytes as UTF-8, parses them as JSON and returns them pretty-printed, stopping at the
 * first step that fails.
 */
#include "formats/format_error.hpp"
#include "formats/json_document.hpp"
#include "formats/parsers.hpp"
#include "support/utf8.hpp"

namespace doroze {

Result<ParsedContent> render_json(std::string_view content, std::string_view /*path*/) {
  auto text = check_utf8(content);
  if (!text) return encoding_error(text.error());
  auto document = jsondoc::parse(*text);
  if (!document) return parse_error("Invalid JSON: " + document.error());
  // Counts the input's bytes, not the pretty text's; larger inputs are capped so the cast cannot
  // wrap.
  const auto size = std::min<std::size_t>(content.size(), UINT32_MAX);
  return ParsedContent{JsonContent{jsondoc::write_pretty(**document),
                                   static_cast<std::uint32_t>(size), jsondoc::depth(**document)}};
}

}  // namespace doroze
