#pragma once
// The standalone, styled HTML page of a Markdown document, for export and printing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace doroze {

// The ten theme colours the page uses, plus the blockquote background derived from the code
// background. Every value is a CSS colour.
struct ExportPalette {
  std::string content_bg;
  std::string content_text;
  std::string content_heading;
  std::string content_link;
  std::string content_code_bg;
  std::string content_selection;
  std::string accent;
  std::string accent_muted;
  std::string chrome_text_muted;
  std::string chrome_border;
  std::string blockquote_bg;
};

// Whether `value` is a CSS colour this page accepts: hex, a named colour or a colour function
// of plain numbers, names and nested colour functions. Nothing else can reach the style sheet.
bool is_css_colour(std::string_view value);
// The map's value for `key` when it is a CSS colour, else `fallback`.
std::string palette_value(const std::map<std::string, std::string, std::less<>>& theme,
                          std::string_view key, std::string_view fallback);
// The palette from the page's theme JSON (an object of text values); anything else, or no
// theme, gives the default palette.
ExportPalette export_palette(std::optional<std::string_view> theme_json);
// The stem used as a title when the frontmatter names none.
std::string export_title_from_path(const std::filesystem::path& path);

// Which local pictures the page that finishes the export may embed: any the document names, or
// only those in the document's own folder (a text that came from the web may name any file).
enum class PagePictures { Any, OwnFolder };

// Fills the page template. `title` is not yet escaped; `body_html` goes in as it is.
// `raw_html` says where the body holds the document's own HTML (a start and an end per run, as
// UTF-16 offsets into `body_html`, the page's string indices): the page that cleans the body
// cuts it there as the view does. It is written as the body element's `data-raw-html` attribute,
// and only when there is any; `PagePictures::OwnFolder` adds a `data-own-pictures` attribute
// after it. A page with neither is the bare template.
std::string export_page_html(std::string_view title, const ExportPalette& palette,
                             std::string_view body_html,
                             std::span<const std::uint32_t> raw_html = {},
                             PagePictures pictures = PagePictures::Any);

// The whole page for a document's text (valid UTF-8) read from `path`: the title from the
// frontmatter (read as the viewer reads it) or the file name, the body rendered as Markdown
// with plain headings, and where the document's own HTML sits in that body.
std::string render_export_page(std::string_view text, const std::filesystem::path& path,
                               std::optional<std::string_view> theme_json,
                               PagePictures pictures = PagePictures::Any);

}  // namespace doroze
