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

// The text after the blank, comment and directive lines that may stand before a file's first
// marker (a licence header, "%YAML 1.2"): the top of the file, where a leading marker stands.
std::string_view after_header_lines(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text::trim(text.substr(0, end));
    if (!line.empty() && line.front() != '#' && line.front() != '%') break;
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + 1);
  }
  return text;
}

// Of several documents only the first is validated: the text after a marker at the top of the
// file, up to the next line that starts with a marker.
std::string_view first_document(std::string_view text) {
  std::string_view candidate = text;
  if (const std::string_view rest = text::trim_start(after_header_lines(text));
      rest.starts_with("---")) {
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
