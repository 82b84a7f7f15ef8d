#pragma once
// Plain text passes over a page's HTML: Open Graph values, the title element and lazily loaded
// images.
//
// These read the page as text, not as a tree, with the search rules the feed code has always
// used: "ignoring case" folds only ASCII letters, and positions are positions in the text as
// written. Every pass is linear in the length of its input.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/codec.hpp"

namespace doroze::feeds {

// Open Graph data of a page. A value that would be empty is absent.
struct OgMetadata {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> image_url;
  std::optional<std::string> site_name;
  std::optional<std::string> preview_path;  // set when the preview is stored, never here

  bool operator==(const OgMetadata&) const = default;
};

// An article folder's meta.json: every member written, an absent value as null.
constexpr auto describe(Of<OgMetadata>) {
  using O = OgMetadata;
  return record<O>("OgMetadata", "feeds", "Open Graph data of an article's page.",
                   field("title", &O::title, "The page's og:title."),
                   field("description", &O::description, "The page's og:description."),
                   field("image_url", &O::image_url, "The page's og:image."),
                   field("site_name", &O::site_name, "The page's og:site_name."),
                   field("preview_path", &O::preview_path,
                         "\"preview.jpg\" when a feed entry's preview image was stored, relative "
                         "to the article folder."));
}

// The content of the first <meta> whose property (then name) attribute is `key` in double
// quotes, its character references decoded as the HTML parser decodes an attribute's; absent
// when empty.
std::optional<std::string> meta_content(std::string_view html, std::string_view key);

// og:title, og:description, og:image and og:site_name.
OgMetadata read_open_graph(std::string_view html);

// The text between the first "<title>" and the "</title>" after it, its character references
// decoded and trimmed; absent when either is missing or the text is empty.
std::optional<std::string> html_title(std::string_view html);

// Gives lazily loaded images a real source: lazy attributes become src (unless the tag already
// has an http source), images inside <noscript> are copied before </body>, and the last
// absolute srcset candidate becomes a src in front of the srcset.
std::string fix_lazy_images(std::string_view html);

// ASCII case-insensitive search from `from`; npos when absent.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle,
                               std::size_t from = 0);

}  // namespace doroze::feeds
