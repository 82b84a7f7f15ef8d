/*
 * Turns a screenplay in Fountain markup into a title page and a flat list of elements.
 * parse_fountain checks the encoding, lets read_title_page take the leading key lines, then tests
 * each trimmed line of the rest against rules in a fixed order, where the first match wins. A
 * character cue starts a dialogue block that runs to the next blank line. The encoding check has
 * to come first, because the helpers step through characters with ICU macros that do no checking.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <limits>

#include "formats/format_error.hpp"
#include "formats/parsers.hpp"
#include "support/ascii.hpp"
#include "support/text.hpp"
#include "support/trim.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

constexpr double kLinesPerPage = 56.0;

bool is_blank(std::string_view line) { return text::trim(line).empty(); }

// The first `count` characters of a valid UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  // The macro moves `i` by the length its lead byte announces, without looking at the end of the
  // text, so a cut-off sequence would carry it too far.
  for (std::size_t n = 0; n < count && i < s.size(); ++n) U8_FWD_1_UNSAFE(s.data(), i);
  return s.substr(0, i);
}

bool is_scene_heading(std::string_view line) {
  if (line.starts_with('.')) return true;
  // Upper-casing maps character by character, and the longest prefix has seven characters.
  const std::string head = text::to_upper(first_chars(line, 7));
  // The dot or space in the short prefixes keeps words such as "INTERIOR" and "EXTRA" from
  // counting as headings.
  for (const std::string_view prefix : {"INT.", "INT ", "EXT.", "EXT ", "INT/EXT", "I/E", "EST."}) {
    if (std::string_view(head).starts_with(prefix)) return true;
  }
  return false;
}

// Every letter must be upper case: digits, punctuation and spaces pass, while letters of
// scripts without case (alphabetic but never upper case) do not.
bool is_cue_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    UChar32 c = 0;
    U8_NEXT_UNSAFE(name.data(), i, c);
    if (c < 0x80) {
      if (is_ascii_lower(c)) return false;
      continue;
    }
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) && !u_hasBinaryProperty(c, UCHAR_UPPERCASE)) {
      return false;
    }
  }
  // A name without letters, such as "23", gets here too. The caller rules out only the empty name.
  return true;
}

fountain::SceneHeading scene_heading(std::string_view line) {
  const std::string_view h = line.starts_with('.') ? line.substr(1) : line;
  // A scene number stands between the last two `#`: "INT. HOUSE #12#" gives "INT. HOUSE" and "12",
  // and text after the last `#` is dropped. With a single `#` the heading is kept whole, without a
  // number.
  const std::size_t last = h.rfind('#');
  if (last == std::string_view::npos) return {std::string(h), std::nullopt};
  const std::string_view before = text::trim_end(h.substr(0, last));
  const std::size_t first = before.rfind('#');
  if (first == std::string_view::npos) return {std::string(h), std::nullopt};
  return {std::string(text::trim(h.substr(0, first))), std::string(before.substr(first + 1))};
}

std::uint32_t page_estimate(std::size_t body_lines) {
  // Rounds up, so 57 lines make 2 pages; an empty body gives 0, which the last line raises to 1.
  // The limit is tested before the cast because converting a double that does not fit is
  // undefined.
  const double pages = std::ceil(static_cast<double>(body_lines) / kLinesPerPage);
  if (pages >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(pages));
}

// Reads the title page from the first lines; answers the body that follows it.
std::string_view read_title_page(std::string_view text, TitlePage& page) {
  text::Lines lines(text);
  bool ended_by_blank = false;
  while (const auto line = lines.next()) {
    if (is_blank(*line)) {
      ended_by_blank = true;
      break;
    }
    const std::size_t colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = text::trim(line->substr(0, colon));
    if (key.empty()) continue;
    // A repeated key keeps its later value.
    page[std::string(key)] = std::string(text::trim(line->substr(colon + 1)));
  }
  // Without any key the lines read so far belong to the script, so the whole text is the body.
  // Otherwise the body starts after the blank line, and is empty if none came.
  if (page.empty()) return text;
  return ended_by_blank ? lines.rest() : std::string_view();
}

}  // namespace

Result<ParsedContent> parse_fountain(std::string_view content, std::string_view /*path*/) {
  auto decoded = check_utf8(content);
  if (!decoded) return encoding_error(decoded.error());

  FountainContent script;
  const std::string_view body = read_title_page(*decoded, script.title_page);

  std::vector<std::string_view> lines;
  text::Lines splitter(body);
  while (const auto line = splitter.next()) lines.push_back(*line);

  auto& out = script.elements;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view l = text::trim(lines[i]);
    if (l.empty()) continue;
    bool dialogue_follows = false;
    if (l.starts_with("===")) {
      out.push_back(fountain::PageBreak{});
    } else if (l.starts_with("[[") && l.ends_with("]]")) {
      // The two marks cannot overlap, so the line has at least four bytes and the subtraction
      // cannot wrap.
      out.push_back(fountain::Note{std::string(l.substr(2, l.size() - 4))});
    } else if (is_scene_heading(l)) {
      out.push_back(scene_heading(l));
      ++script.scene_count;
    } else if (l.ends_with("TO:") && text::to_upper(l) == l) {
      // This rule stands before the cue test, which would take an upper-case "CUT TO:" between a
      // blank line and a text line for a character. "> CUT TO:" loses its mark here as well.
      const std::string_view t = l.starts_with('>') ? text::trim(l.substr(1)) : l;
      out.push_back(fountain::Transition{std::string(t)});
    } else if (l.starts_with('>')) {
      out.push_back(fountain::Transition{std::string(text::trim(l.substr(1)))});
    } else if (l.starts_with('@')) {
      // The mark forces a cue whatever the letter case or the neighbouring lines: "@McCoy" gives
      // "McCoy".
      out.push_back(fountain::Character{std::string(l.substr(1))});
      dialogue_follows = true;
    } else {
      // Only the part before a parenthesis must look like a name: "ANNA (V.O.)" is tested as
      // "ANNA" but stored whole. An upper-case line with no text right below it is action, since a
      // cue needs something spoken.
      const std::string_view name = text::trim(l.substr(0, l.find('(')));
      const bool cue = !name.empty() && is_cue_name(name) && (i == 0 || is_blank(lines[i - 1])) &&
                       i + 1 < lines.size() && !is_blank(lines[i + 1]);
      if (cue) {
        out.push_back(fountain::Character{std::string(l)});
        dialogue_follows = true;
      } else {
        out.push_back(fountain::Action{std::string(l)});
      }
    }
    if (!dialogue_follows) continue;
    // The dialogue block: every line up to the next blank one, untested by the rules above.
    while (i + 1 < lines.size()) {
      // Advancing `i` here also consumes the blank line that ends the block. A cue right after it
      // still finds that blank line at lines[i - 1].
      const std::string_view spoken = text::trim(lines[++i]);
      if (spoken.empty()) break;
      if (spoken.starts_with('(') && spoken.ends_with(')')) {
        out.push_back(fountain::Parenthetical{std::string(spoken)});
      } else {
        out.push_back(fountain::Dialogue{std::string(spoken)});
      }
    }
  }
  // Counts the body's blank lines too, but not the title page.
  script.page_estimate = page_estimate(lines.size());
  return ParsedContent{std::move(script)};
}

}  // namespace doroze
