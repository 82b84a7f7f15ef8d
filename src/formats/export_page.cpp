/*
 * Builds one HTML page by replacing the `@@name@@` marks of an embedded template with an escaped
 * title, body attributes, rendered Markdown and theme colours. render_export_page drives the flow:
 * it splits off the frontmatter, settles the title, renders the body and passes the parts to
 * export_page_html. Theme colours must get through is_css_colour before they enter the palette.
 * One table ties a theme key to its default and its palette field, so the code that fills the
 * palette and the code that fills the template read the same list.
 */
#include "formats/export_page.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "formats/markdown_frontmatter.hpp"
#include "formats/markdown_render.hpp"
#include "formats/resources.hpp"
#include "support/ascii.hpp"
#include "support/byte_order_mark.hpp"
#include "support/html_escape.hpp"
#include "support/json.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// The CSS named colours, one a line in their resource file.
const std::vector<std::string_view>& named_colours() {
  // Built on the first call and then kept. The entries are views, so the resource text has to
  // outlive this list.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> lines;
    text::Lines file(resources::named_colours_txt);
    while (const auto line = file.next()) {
      if (!line->empty()) lines.push_back(*line);
    }
    return lines;
  }();
  return names;
}

// Written in lower case because parse_colour_function lowers a name before it looks here.
constexpr std::array<std::string_view, 11> kColourFunctions = {
    "rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color", "color-mix"};

bool is_hex_colour(std::string_view v) {
  if (v.empty() || v[0] != '#') return false;
  // The digits without the `#`: "#8c5020" gives 6 and passes, "#8c502" gives 5 and fails.
  const std::size_t n = v.size() - 1;
  return (n == 3 || n == 4 || n == 6 || n == 8) &&
         std::all_of(v.begin() + 1, v.end(), is_ascii_hex_digit);
}

bool is_named_colour(std::string_view v) {
  // Only the value is lowered, so a name in the resource can match only if it is written in lower
  // case there.
  const std::string lower = ascii_lower(v);
  const auto& names = named_colours();
  return std::find(names.begin(), names.end(), lower) != names.end();
}

// Parses `name(args)` at `at`, where args hold numbers, units, keywords (such as "in srgb"
// or "from"), hex and named colours, separators and nested colour functions.
bool parse_colour_function(std::string_view v, std::size_t& at, int depth) {
  // The outermost function has depth 0, so five levels may nest and a sixth is refused. This
  // bounds the recursion on theme text.
  if (depth > 4) return false;
  // On success `at` ends one past the closing parenthesis. On failure it stays where the scan
  // stopped, and the callers give up without using it.
  const std::size_t name_start = at;
  while (at < v.size() && (is_ascii_alpha(v[at]) || v[at] == '-')) ++at;
  const std::string name = ascii_lower(v.substr(name_start, at - name_start));
  if (std::find(kColourFunctions.begin(), kColourFunctions.end(), name) == kColourFunctions.end())
    return false;
  if (at >= v.size() || v[at] != '(') return false;
  ++at;
  while (at < v.size()) {
    const char c = v[at];
    if (c == ')') {
      ++at;
      return true;
    }
    if (is_ascii_alpha(c)) {
      std::size_t word_end = at;
      while (word_end < v.size() &&
             (is_ascii_alpha(v[word_end]) || v[word_end] == '-' || is_ascii_digit(v[word_end])))
        ++word_end;
      // A word directly before `(` must be a colour function itself, so `url(` is refused. Other
      // words are skipped unchecked, such as the "in" and "srgb" of a color-mix.
      if (word_end < v.size() && v[word_end] == '(') {
        // `at` still stands on the word's first letter, because the nested call reads the name
        // itself.
        if (!parse_colour_function(v, at, depth + 1)) return false;
      } else {
        at = word_end;
      }
      continue;
    }
    if (c == '#') {
      std::size_t end = at + 1;
      while (end < v.size() && is_ascii_hex_digit(v[end])) ++end;
      if (!is_hex_colour(v.substr(at, end - at))) return false;
      at = end;
      continue;
    }
    // What is not in this set, such as a quote, a semicolon, a brace or a tab, falls through to
    // the refusal below.
    if (is_ascii_digit(c) || c == '.' || c == ',' || c == '%' || c == '/' || c == '+' || c == '-' ||
        c == ' ') {
      ++at;
      continue;
    }
    return false;
  }
  // The text ended before the closing parenthesis.
  return false;
}

bool is_function_colour(std::string_view v) {
  std::size_t at = 0;
  // The whole value must be used up: "rgb(1,2,3) x" parses as far as 10 of its 12 characters and
  // is refused.
  return parse_colour_function(v, at, 0) && at == v.size();
}

// `key` is both the member name in the theme JSON and the mark name in the template. The member
// pointer lets one loop write the fields and another read them.
struct PaletteKey {
  std::string_view key;
  std::string_view fallback;
  std::string ExportPalette::*field;
};

// blockquote_bg has no row, because export_palette derives it and export_page_html looks it up by
// itself.
constexpr std::array<PaletteKey, 10> kPaletteKeys = {{
    {"content-bg", "#f5efe6", &ExportPalette::content_bg},
    {"content-text", "#3c3228", &ExportPalette::content_text},
    {"content-heading", "#1a1510", &ExportPalette::content_heading},
    {"content-link", "#8c5020", &ExportPalette::content_link},
    {"content-code-bg", "#ebe3d8", &ExportPalette::content_code_bg},
    {"content-selection", "rgba(140, 80, 30, 0.2)", &ExportPalette::content_selection},
    {"accent", "#8c5020", &ExportPalette::accent},
    {"accent-muted", "rgba(140, 80, 30, 0.5)", &ExportPalette::accent_muted},
    {"chrome-text-muted", "rgba(60, 50, 40, 0.45)", &ExportPalette::chrome_text_muted},
    {"chrome-border", "rgba(60, 50, 40, 0.1)", &ExportPalette::chrome_border},
}};

using ThemeMap = std::map<std::string, std::string, std::less<>>;

// An object of text values, else nothing. A repeated key keeps its later value.
ThemeMap read_theme(std::string_view json) {
  if (json.substr(0, 3) == "\xEF\xBB\xBF") return {};
  JsonTree tree = read_json_tree(json, JsonReading{.repeated_keys_keep_last = true});
  const Json& value = tree.value;
  if (tree.fault || !value.is_object()) return {};
  ThemeMap theme;
  for (const auto& [key, member] : value.items()) {
    // One member that is not text discards the whole theme, while a text that is no colour costs
    // only its own key, in palette_value.
    if (!member.is_string()) return {};
    theme.emplace(key, member.get<std::string>());
  }
  return theme;
}

}  // namespace

bool is_css_colour(std::string_view value) {
  if (value.empty() || value.size() > 200) return false;
  return is_hex_colour(value) || is_named_colour(value) || is_function_colour(value);
}

std::string palette_value(const ThemeMap& theme, std::string_view key, std::string_view fallback) {
  const auto found = theme.find(key);
  if (found == theme.end() || !is_css_colour(found->second)) return std::string(fallback);
  return found->second;
}

ExportPalette export_palette(std::optional<std::string_view> theme_json) {
  const ThemeMap theme = theme_json ? read_theme(*theme_json) : ThemeMap{};
  ExportPalette palette;
  for (const auto& entry : kPaletteKeys) {
    palette.*entry.field = palette_value(theme, entry.key, entry.fallback);
  }
  // Must follow the loop, which sets content_code_bg. The default theme gives "color-mix(in srgb,
  // #ebe3d8 40%, transparent)".
  palette.blockquote_bg = "color-mix(in srgb, " + palette.content_code_bg + " 40%, transparent)";
  return palette;
}

std::string export_title_from_path(const std::filesystem::path& path) {
  std::string_view text = path.native();
  // Each pass strips trailing separators and looks at the last component. "notes/." loses its dot,
  // goes round again as "notes/" and gives "notes".
  for (;;) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    const std::size_t cut = text.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);
    if (name == ".") {
      text.remove_suffix(1);
      if (text.empty()) return "Untitled";
      continue;
    }
    if (name.empty() || name == "..") return "Untitled";
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes, so "a.tar.gz" gives "a.tar". A leading dot starts no
    // extension, so ".env" stays whole.
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
  }
}

}  // namespace doroze

namespace doroze {

std::string export_page_html(std::string_view title, const ExportPalette& palette,
                             std::string_view body_html, std::span<const std::uint32_t> raw_html,
                             PagePictures pictures) {
  const std::string escaped_title = escape_html(title);
  std::string body_attributes;
  for (const std::uint32_t offset : raw_html) {
    // The first offset opens the attribute and later ones add a comma: 5 and 20 give `
    // data-raw-html="5,20"`. With no offsets the string stays empty and no quote is closed.
    body_attributes += body_attributes.empty() ? " data-raw-html=\"" : ",";
    body_attributes += std::to_string(offset);
  }
  if (!body_attributes.empty()) body_attributes += '"';
  if (pictures == PagePictures::OwnFolder) body_attributes += " data-own-pictures";
  // The views point into the palette, the arguments and the locals above, which live until the
  // page is built. An unknown name gives an empty view, so its mark just vanishes.
  auto value_of = [&](std::string_view name) -> std::string_view {
    if (name == "title") return escaped_title;
    if (name == "body-attributes") return body_attributes;
    if (name == "body") return body_html;
    if (name == "blockquote-bg") return palette.blockquote_bg;
    for (const auto& entry : kPaletteKeys) {
      if (entry.key == name) return palette.*entry.field;
    }
    return {};
  };
  std::string page;
  page.reserve(resources::export_page_html.size() + body_html.size() + 512);
  std::size_t at = 0;
  // One pass over the template; what is inserted is never scanned again.
  for (;;) {
    const std::size_t open = resources::export_page_html.find("@@", at);
    if (open == std::string_view::npos) break;
    // The template must hold its `@@` in pairs, as the slices below take the closing one as given.
    // In "a@@b@@c" `open` is 1 and `close` is 4, the name is the one character at 3, and the scan
    // goes on at 6.
    const std::size_t close = resources::export_page_html.find("@@", open + 2);
    page.append(resources::export_page_html.substr(at, open - at));
    page.append(value_of(resources::export_page_html.substr(open + 2, close - open - 2)));
    at = close + 2;
  }
  page.append(resources::export_page_html.substr(at));
  return page;
}

}  // namespace doroze

namespace doroze {

std::string render_export_page(std::string_view text, const std::filesystem::path& path,
                               std::optional<std::string_view> theme_json, PagePictures pictures) {
  // The same reader as the viewer's, so both show the same title.
  const markdown::FrontmatterSplit split =
      markdown::split_frontmatter(without_byte_order_mark(text));
  std::string title;
  if (split.frontmatter && split.frontmatter->title) title = std::move(*split.frontmatter->title);
  // An empty frontmatter title counts as none. A file name need not be valid UTF-8, so it is
  // converted before it enters the page.
  if (title.empty()) title = lossy_utf8(export_title_from_path(path));
  const auto body = markdown::render_body_with(split.body, markdown::HeadingStyle::Plain);
  return export_page_html(title, export_palette(theme_json), body.html,
                          utf16_offsets(body.html, body.raw_html), pictures);
}

}  // namespace doroze
