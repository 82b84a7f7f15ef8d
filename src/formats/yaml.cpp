#include "formats/format_error.hpp"
#include "formats/parsers.hpp"
#include "formats/yaml_check.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"
#include "support/trim.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// The number of lines that are a document marker and nothing else, at least one.
std::uint32_t count_documents(std::string_view text) {
  std::uint32_t markers = 0;
  text::Lines lines(text);
  while (const auto line = lines.next()) markers += text::trim(*line) == "---";
  return std::max<std::uint32_t>(markers, 1);
}

// Of several documents only the first is validated: the text after a leading marker, up to
// the next line that starts with a marker.
std::string_view first_document(std::string_view text) {
  std::string_view candidate = text;
  if (const std::string_view rest = text::trim_start(text); rest.starts_with("---")) {
    candidate = rest.substr(3);
  }
  const std::size_t next = candidate.find("\n---");
  return next == std::string_view::npos ? candidate : candidate.substr(0, next);
}

}  // namespace

Result<ParsedContent> parse_yaml(std::string_view content, std::string_view /*path*/) {
  auto decoded = check_utf8(content);
  if (!decoded) return encoding_error(decoded.error());
  const std::string_view text = *decoded;

  const std::uint32_t documents = count_documents(text);
  const std::string_view checked = documents == 1 ? text : first_document(text);
  if (auto valid = yaml::check_first_document(checked); !valid) {
    return parse_error("Invalid YAML: " + valid.error());
  }
  return ParsedContent{YamlContent{answer_text(text), documents}};
}

}  // namespace doroze
