#pragma once
// What a page's parsed tree says about the page: its Open Graph values and its title.
//
// These read the one tree the page is parsed into, as a browser reads the page: attributes
// quoted either way or not at all, character references decoded once, and the title the
// browser shows, the first HTML <title> anywhere in the tree (never one of an inline <svg>
// drawing).

#include <optional>
#include <string>
#include <string_view>

#include "feeds/html/dom.hpp"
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

// The content of the first <meta> whose property attribute is `key` (ASCII case ignored) and
// whose content is not empty, else of the first such <meta> by its name attribute; absent when
// there is none. The content is taken as written, white space included.
std::optional<std::string> meta_content(const html::Document& page, std::string_view key);

// og:title, og:description, og:image and og:site_name.
OgMetadata read_open_graph(const html::Document& page);

// The text of the first HTML <title> of the tree, head or body, its white space collapsed and
// trimmed; absent when there is none or it holds only white space.
std::optional<std::string> html_title(const html::Document& page);

}  // namespace doroze::feeds
