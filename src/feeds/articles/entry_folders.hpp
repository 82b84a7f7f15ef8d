#pragma once
// Which folder a stored article goes to. A feed entry's folder is named by its stem (date and
// title slug), a saved page's by the slug of its title, and different articles can make one
// name: three untitled notes of one day, a series whose posts share a title, two pages of one
// site with the same title. The first keeps the plain name; a later one whose name is taken by
// another article gets a suffix ("-2", "-3", ...), so no article ever replaces another.
//
// An article is told by the address it was fetched from, the `source` line of its article.md,
// compared in its normalised form. Storing the same entry or page again finds its folder
// wherever it is; a folder without an article.md (a write that never finished) holds nothing
// and is taken again.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/store/feed_store.hpp"

namespace doroze::feeds {

class ArticleFolders {
 public:
  // Folder name to the source its article.md names (none when the article.md has no source
  // line). Folders without an article.md are not listed: they hold nothing.
  using Sources = std::map<std::string, std::optional<std::string>, std::less<>>;

  explicit ArticleFolders(Sources sources = {});

  // The folders below `name` (a feed id, or "saved/" and a site id) and their sources, read
  // without following links. Needs at least the store's read lock.
  static ArticleFolders read(const FeedStore& store, std::string_view name);

  // The folder that holds the article fetched from `source`.
  std::optional<std::string> folder_of(std::string_view source) const;

  // The folder for the article from `source`: its own when it is stored, else `base` or the
  // first of base-2, base-3, ... that no other article holds. The name counts as taken from
  // now on.
  std::string claim(std::string_view base, std::string_view source);

  // Every folder name, stored or claimed.
  std::vector<std::string> names() const;

 private:
  bool taken(std::string_view name) const;

  Sources sources_;
  std::map<std::string, std::string, std::less<>> by_source_;  // normalised source to folder
};

// The source an address is compared by: its WHATWG serialisation when it parses, else the text.
std::string source_key(std::string_view source);

// What the article.md of a folder (a name relative to the feeds folder) says it was fetched
// from, read without following links.
struct StoredSource {
  bool has_article = false;           // the folder holds an article.md
  std::optional<std::string> source;  // its source line, when it has one
};
StoredSource stored_source(const std::filesystem::path& feeds_dir, std::string_view folder);

}  // namespace doroze::feeds
