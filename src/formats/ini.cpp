#include "formats/format_error.hpp"
#include "formats/parsers.hpp"
#include "support/text.hpp"
#include "support/trim.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// Splits the text after the separator into value and inline comment: a "#" or ";" outside
// quotes starts the comment; a quote (double or single) runs to the same quote character.
IniEntry make_entry(std::string_view key, std::string_view rest) {
  char quote = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' || c == ';') {
      return {std::string(key), std::string(text::trim(rest.substr(0, i))),
              std::string(text::trim(rest.substr(i + 1)))};
    }
  }
  return {std::string(key), std::string(rest), std::nullopt};
}

// The lines that start with "[" (some may be no section's header): what the sections need at most.
std::size_t section_lines(std::string_view text) {
  std::size_t count = text.starts_with('[') ? 1 : 0;
  for (std::size_t at = text.find("\n["); at != std::string_view::npos;
       at = text.find("\n[", at + 2))
    ++count;
  return count;
}

}  // namespace

Result<ParsedContent> parse_ini(std::string_view content, std::string_view /*path*/) {
  auto decoded = check_utf8(content);
  if (!decoded) return encoding_error(decoded.error());

  IniContent ini;
  // Room for the sections at once: a file of a million grows no vector of them a step at a time.
  ini.sections.reserve(section_lines(*decoded));
  std::optional<IniSection> current;
  text::Lines lines(*decoded);
  while (const auto raw = lines.next()) {
    const std::string_view line = text::trim(*raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      if (current) ini.sections.push_back(std::move(*current));
      // Both brackets are present, so the line has at least two characters.
      current = IniSection{std::string(text::trim(line.substr(1, line.size() - 2))), {}};
      continue;
    }
    std::size_t separator = line.find('=');
    if (separator == std::string_view::npos) separator = line.find(':');
    if (separator == std::string_view::npos) continue;
    IniEntry entry =
        make_entry(text::trim(line.substr(0, separator)), text::trim(line.substr(separator + 1)));
    (current ? current->entries : ini.global).push_back(std::move(entry));
  }
  if (current) ini.sections.push_back(std::move(*current));
  return ParsedContent{std::move(ini)};
}

}  // namespace doroze
