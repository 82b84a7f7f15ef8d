/*
 * Turns a plain text file into its content, line count and encoding name. Bytes that fail the
 * UTF-8 check give an encoding error, never partial text.
 */
#include "formats/format_error.hpp"
#include "formats/parsers.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace doroze {

Result<ParsedContent> parse_plaintext(std::string_view content, std::string_view /*path*/) {
  auto text = check_utf8(content);
  if (!text) return encoding_error("UTF-8 decode failed: " + text.error());
  return ParsedContent{PlaintextContent{
      answer_text(*text), static_cast<std::uint32_t>(text::count_lines(*text)), "utf-8"}};
}

}  // namespace doroze
