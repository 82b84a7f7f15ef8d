#include "formats/export_page.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "formats/markdown_frontmatter.hpp"
#include "formats/markdown_render.hpp"
#include "support/html_escape.hpp"
#include "support/json.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

constexpr std::array<std::string_view, 150> kNamedColours = {"aliceblue",
                                                             "antiquewhite",
                                                             "aqua",
                                                             "aquamarine",
                                                             "azure",
                                                             "beige",
                                                             "bisque",
                                                             "black",
                                                             "blanchedalmond",
                                                             "blue",
                                                             "blueviolet",
                                                             "brown",
                                                             "burlywood",
                                                             "cadetblue",
                                                             "chartreuse",
                                                             "chocolate",
                                                             "coral",
                                                             "cornflowerblue",
                                                             "cornsilk",
                                                             "crimson",
                                                             "cyan",
                                                             "darkblue",
                                                             "darkcyan",
                                                             "darkgoldenrod",
                                                             "darkgray",
                                                             "darkgreen",
                                                             "darkgrey",
                                                             "darkkhaki",
                                                             "darkmagenta",
                                                             "darkolivegreen",
                                                             "darkorange",
                                                             "darkorchid",
                                                             "darkred",
                                                             "darksalmon",
                                                             "darkseagreen",
                                                             "darkslateblue",
                                                             "darkslategray",
                                                             "darkslategrey",
                                                             "darkturquoise",
                                                             "darkviolet",
                                                             "deeppink",
                                                             "deepskyblue",
                                                             "dimgray",
                                                             "dimgrey",
                                                             "dodgerblue",
                                                             "firebrick",
                                                             "floralwhite",
                                                             "forestgreen",
                                                             "fuchsia",
                                                             "gainsboro",
                                                             "ghostwhite",
                                                             "gold",
                                                             "goldenrod",
                                                             "gray",
                                                             "green",
                                                             "greenyellow",
                                                             "grey",
                                                             "honeydew",
                                                             "hotpink",
                                                             "indianred",
                                                             "indigo",
                                                             "ivory",
                                                             "khaki",
                                                             "lavender",
                                                             "lavenderblush",
                                                             "lawngreen",
                                                             "lemonchiffon",
                                                             "lightblue",
                                                             "lightcoral",
                                                             "lightcyan",
                                                             "lightgoldenrodyellow",
                                                             "lightgray",
                                                             "lightgreen",
                                                             "lightgrey",
                                                             "lightpink",
                                                             "lightsalmon",
                                                             "lightseagreen",
                                                             "lightskyblue",
                                                             "lightslategray",
                                                             "lightslategrey",
                                                             "lightsteelblue",
                                                             "lightyellow",
                                                             "lime",
                                                             "limegreen",
                                                             "linen",
                                                             "magenta",
                                                             "maroon",
                                                             "mediumaquamarine",
                                                             "mediumblue",
                                                             "mediumorchid",
                                                             "mediumpurple",
                                                             "mediumseagreen",
                                                             "mediumslateblue",
                                                             "mediumspringgreen",
                                                             "mediumturquoise",
                                                             "mediumvioletred",
                                                             "midnightblue",
                                                             "mintcream",
                                                             "mistyrose",
                                                             "moccasin",
                                                             "navajowhite",
                                                             "navy",
                                                             "oldlace",
                                                             "olive",
                                                             "olivedrab",
                                                             "orange",
                                                             "orangered",
                                                             "orchid",
                                                             "palegoldenrod",
                                                             "palegreen",
                                                             "paleturquoise",
                                                             "palevioletred",
                                                             "papayawhip",
                                                             "peachpuff",
                                                             "peru",
                                                             "pink",
                                                             "plum",
                                                             "powderblue",
                                                             "purple",
                                                             "rebeccapurple",
                                                             "red",
                                                             "rosybrown",
                                                             "royalblue",
                                                             "saddlebrown",
                                                             "salmon",
                                                             "sandybrown",
                                                             "seagreen",
                                                             "seashell",
                                                             "sienna",
                                                             "silver",
                                                             "skyblue",
                                                             "slateblue",
                                                             "slategray",
                                                             "slategrey",
                                                             "snow",
                                                             "springgreen",
                                                             "steelblue",
                                                             "tan",
                                                             "teal",
                                                             "thistle",
                                                             "tomato",
                                                             "turquoise",
                                                             "violet",
                                                             "wheat",
                                                             "white",
                                                             "whitesmoke",
                                                             "yellow",
                                                             "yellowgreen",
                                                             "transparent",
                                                             "currentcolor"};

constexpr std::array<std::string_view, 11> kColourFunctions = {
    "rgb", "rgba", "hsl", "hsla", "hwb", "lab", "lch", "oklab", "oklch", "color", "color-mix"};

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_hex_colour(std::string_view v) {
  if (v.empty() || v[0] != '#') return false;
  const std::size_t n = v.size() - 1;
  return (n == 3 || n == 4 || n == 6 || n == 8) && std::all_of(v.begin() + 1, v.end(), is_hex);
}

bool is_named_colour(std::string_view v) {
  const std::string lower = lower_ascii(v);
  return std::find(kNamedColours.begin(), kNamedColours.end(), lower) != kNamedColours.end();
}

// Parses `name(args)` at `at`, where args hold numbers, units, keywords (such as "in srgb"
// or "from"), hex and named colours, separators and nested colour functions.
bool parse_colour_function(std::string_view v, std::size_t& at, int depth) {
  if (depth > 4) return false;
  const std::size_t name_start = at;
  while (at < v.size() && (is_alpha(v[at]) || v[at] == '-')) ++at;
  const std::string name = lower_ascii(v.substr(name_start, at - name_start));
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
    if (is_alpha(c)) {
      std::size_t word_end = at;
      while (word_end < v.size() &&
             (is_alpha(v[word_end]) || v[word_end] == '-' || is_digit(v[word_end])))
        ++word_end;
      if (word_end < v.size() && v[word_end] == '(') {
        if (!parse_colour_function(v, at, depth + 1)) return false;
      } else {
        at = word_end;
      }
      continue;
    }
    if (c == '#') {
      std::size_t end = at + 1;
      while (end < v.size() && is_hex(v[end])) ++end;
      if (!is_hex_colour(v.substr(at, end - at))) return false;
      at = end;
      continue;
    }
    if (is_digit(c) || c == '.' || c == ',' || c == '%' || c == '/' || c == '+' || c == '-' ||
        c == ' ') {
      ++at;
      continue;
    }
    return false;
  }
  return false;
}

bool is_function_colour(std::string_view v) {
  std::size_t at = 0;
  return parse_colour_function(v, at, 0) && at == v.size();
}

struct PaletteKey {
  std::string_view key;
  std::string_view fallback;
  std::string ExportPalette::*field;
};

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
  palette.blockquote_bg = "color-mix(in srgb, " + palette.content_code_bg + " 40%, transparent)";
  return palette;
}

std::string export_title_from_path(const std::filesystem::path& path) {
  std::string_view text = path.native();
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
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
  }
}

}  // namespace doroze

namespace doroze {
namespace {

// The page, with @@name@@ where the escaped title, the palette and the body go.
constexpr std::string_view kPageTemplate = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>@@title@@</title>
<link rel="preconnect" href="https://fonts.googleapis.com">
<link rel="preconnect" href="https://fonts.gstatic.com" crossorigin>
<link rel="stylesheet" href="https://fonts.googleapis.com/css2?family=Newsreader:ital,opsz,wght@0,6..72,300;0,6..72,400;0,6..72,500;0,6..72,600;1,6..72,400&family=Playfair+Display:ital,wght@0,400;0,500;1,400&family=Inter:wght@400;500;600&family=JetBrains+Mono:wght@300;400&display=swap">
<style>
  *, *::before, *::after {
    box-sizing: border-box;
  }

  html {
    -webkit-font-smoothing: antialiased;
    -moz-osx-font-smoothing: grayscale;
    text-rendering: optimizeLegibility;
  }

  body {
    max-width: 760px;
    margin: 0 auto;
    padding: 4rem 2.5rem 6rem;
    font-family: 'Newsreader', Georgia, 'Times New Roman', serif;
    font-size: 18px;
    line-height: 1.75;
    color: @@content-text@@;
    background: @@content-bg@@;
  }

  ::selection {
    background: @@content-selection@@;
  }

  /* ── Title ── */
  h1 {
    font-family: 'Playfair Display', 'Newsreader', Georgia, serif;
    font-size: clamp(2rem, 4.5vw, 2.8rem);
    font-weight: 500;
    line-height: 1.15;
    letter-spacing: -0.02em;
    color: @@content-heading@@;
    margin: 0 0 1.5rem;
    padding-top: 2.5rem;
  }

  /* ── Section heading ── */
  h2 {
    font-family: 'Playfair Display', 'Newsreader', Georgia, serif;
    font-size: 1.6rem;
    font-weight: 500;
    line-height: 1.2;
    letter-spacing: -0.01em;
    color: @@content-heading@@;
    margin: 0 0 1rem;
    padding-top: 2.5rem;
  }

  /* ── Italic accent heading ── */
  h3 {
    font-family: 'Playfair Display', 'Newsreader', Georgia, serif;
    font-size: 1.15rem;
    font-weight: 400;
    font-style: italic;
    line-height: 1.3;
    color: @@accent@@;
    margin: 2rem 0 0.75rem;
  }

  /* ── Label heading ── */
  h4 {
    font-family: 'Inter', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif;
    font-size: 0.8rem;
    font-weight: 600;
    line-height: 1.4;
    letter-spacing: 0.08em;
    text-transform: uppercase;
    color: @@chrome-text-muted@@;
    margin: 2rem 0 0.75rem;
  }

  h5, h6 {
    font-family: 'Inter', -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif;
    font-size: 0.78rem;
    font-weight: 500;
    letter-spacing: 0.04em;
    text-transform: uppercase;
    color: @@chrome-text-muted@@;
    margin: 1.5rem 0 0.5rem;
    line-height: 1.4;
  }

  h6 {
    opacity: 0.7;
  }

  /* ── Body ── */
  p {
    margin: 0 0 1.5rem;
  }

  a {
    color: @@content-link@@;
    text-decoration: none;
    text-underline-offset: 3px;
    text-decoration-thickness: 1px;
    transition: text-decoration-color 0.15s ease;
  }

  a:hover {
    text-decoration: underline;
    text-decoration-color: @@accent-muted@@;
  }

  strong {
    font-weight: 600;
    color: @@content-heading@@;
  }

  em {
    font-style: italic;
  }

  /* ── Code ── */
  code {
    font-family: 'JetBrains Mono', 'SF Mono', 'Fira Code', 'Cascadia Code', monospace;
    font-size: 0.82em;
    padding: 2px 6px;
    border-radius: 4px;
    background: @@content-code-bg@@;
  }

  pre {
    background: @@content-code-bg@@;
    padding: 1.25rem;
    border-radius: 6px;
    overflow-x: auto;
    margin: 1.5rem 0;
    line-height: 1.5;
  }

  pre code {
    padding: 0;
    background: none;
    font-size: 0.85em;
  }

  /* ── Blockquote ── */
  blockquote {
    border-left: 3px solid @@accent@@;
    margin: 1.5rem 0;
    padding: 0.75rem 1.25rem;
    color: @@chrome-text-muted@@;
    font-style: italic;
    background: @@blockquote-bg@@;
    border-radius: 0 4px 4px 0;
  }

  blockquote p:last-child {
    margin-bottom: 0;
  }

  /* ── Lists — em-dash style ── */
  ul {
    list-style: none;
    margin: 0.5rem 0 1.5rem 0;
    padding-left: 1.5em;
  }

  ul > li {
    position: relative;
    margin: 0.35em 0;
  }

  ul > li::before {
    content: '\2014';
    position: absolute;
    left: -1.5em;
    color: @@accent-muted@@;
    font-weight: 300;
  }

  ol {
    margin: 0.5rem 0 1.5rem 1.5em;
  }

  ol > li {
    margin: 0.35em 0;
    padding-left: 0.25em;
  }

  ol > li::marker {
    color: @@accent-muted@@;
  }

  /* ── Tables ── */
  table {
    width: 100%;
    border-collapse: collapse;
    margin: 1.5rem 0;
    font-size: 0.9em;
    font-family: 'Inter', -apple-system, sans-serif;
  }

  th, td {
    padding: 10px 14px;
    border: 1px solid @@chrome-border@@;
    text-align: left;
  }

  th {
    font-weight: 600;
    font-size: 0.78em;
    letter-spacing: 0.04em;
    text-transform: uppercase;
    color: @@chrome-text-muted@@;
    background: @@content-code-bg@@;
  }

  /* ── Horizontal rule ── */
  hr {
    border: none;
    border-top: 1px solid @@chrome-border@@;
    max-width: 120px;
    margin: 3rem auto;
  }

  /* ── Images ── */
  img {
    max-width: 100%;
    border-radius: 6px;
    margin: 0.5rem 0;
  }

  /* ── Task lists ── */
  ul:has(> li > input[type="checkbox"]) {
    padding-left: 0.5em;
  }

  ul > li:has(> input[type="checkbox"])::before {
    display: none;
  }

  input[type="checkbox"] {
    margin-right: 0.5em;
    accent-color: @@accent@@;
  }

  /* ── Footnotes ── */
  .footnote-definition {
    font-size: 0.85em;
    color: @@chrome-text-muted@@;
    margin-top: 2rem;
    padding-top: 1rem;
    border-top: 1px solid @@chrome-border@@;
  }

  /* ── Print ── */
  @media print {
    body {
      padding: 0;
      font-size: 12pt;
      color: #000;
      background: #fff;
    }

    a {
      color: #000;
      text-decoration: underline;
    }

    pre, code {
      background: #f5f5f5;
    }

    blockquote {
      border-color: #999;
      background: transparent;
    }
  }
</style>
</head>
<body@@body-attributes@@>
@@body@@
</body>
</html>)PAGE";

}  // namespace

std::string export_page_html(std::string_view title, const ExportPalette& palette,
                             std::string_view body_html, std::span<const std::uint32_t> raw_html) {
  const std::string escaped_title = escape_html(title);
  std::string body_attributes;
  for (const std::uint32_t offset : raw_html) {
    body_attributes += body_attributes.empty() ? " data-raw-html=\"" : ",";
    body_attributes += std::to_string(offset);
  }
  if (!body_attributes.empty()) body_attributes += '"';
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
  page.reserve(kPageTemplate.size() + body_html.size() + 512);
  std::size_t at = 0;
  // One pass over the template; what is inserted is never scanned again.
  for (;;) {
    const std::size_t open = kPageTemplate.find("@@", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = kPageTemplate.find("@@", open + 2);
    page.append(kPageTemplate.substr(at, open - at));
    page.append(value_of(kPageTemplate.substr(open + 2, close - open - 2)));
    at = close + 2;
  }
  page.append(kPageTemplate.substr(at));
  return page;
}

}  // namespace doroze

namespace doroze {

std::string render_export_page(std::string_view text, const std::filesystem::path& path,
                               std::optional<std::string_view> theme_json) {
  // The same reader as the viewer's, so both show the same title.
  const markdown::FrontmatterSplit split = markdown::split_frontmatter(text);
  std::string title;
  if (split.frontmatter && split.frontmatter->title) title = std::move(*split.frontmatter->title);
  if (title.empty()) title = lossy_utf8(export_title_from_path(path));
  const auto body = markdown::render_body_with(split.body, markdown::HeadingStyle::Plain);
  return export_page_html(title, export_palette(theme_json), body.html,
                          utf16_offsets(body.html, body.raw_html));
}

}  // namespace doroze
