/*
 * Answers the CSV, YAML, Fountain and INI parse operations with a failure for any input. Each
 * passes its bytes and a format name to one helper, which checks the UTF-8 first, so bad bytes
 * give an encoding error instead.
 */
#include "formats/format_error.hpp"
#include "formats/parsers.hpp"
#include "formats/text.hpp"

namespace doroze {
namespace {

Result<ParsedContent> not_built(std::string_view content, const char* what) {
  auto text = text::decode_utf8(content);
  if (!text) return encoding_error(text.error());
  return fail(std::string(what) + " parser not built");
}

}  // namespace

Result<ParsedContent> parse_csv(std::string_view content, std::string_view) {
  return not_built(content, "csv");
}
Result<ParsedContent> parse_yaml(std::string_view content, std::string_view) {
  return not_built(content, "yaml");
}
Result<ParsedContent> parse_fountain(std::string_view content, std::string_view) {
  return not_built(content, "fountain");
}
Result<ParsedContent> parse_ini(std::string_view content, std::string_view) {
  return not_built(content, "ini");
}

}  // namespace doroze
