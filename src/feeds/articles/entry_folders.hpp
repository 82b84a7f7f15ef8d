#pragma once
// Which folder a stored article goes to. A feed entry's folder is named by its stem (date and
// title slug), a saved page's by the slug of its title, and different articles can make one
// name: three untitled notes of one day, a series whose posts share a title, two pages of one
// site with the same title. The first keeps the plain name; a later one whose name is taken by
// another article gets a suffix ("-2", "-3", ...), so no article ever replaces another.
//
// A saved page is told by the address it was fetched from, the `source` line of its article.md,
// compared in its normalised form. A feed entry is told by its id where the feed gives one (its
// entry.json keeps it), so the episodes of a podcast that all link to the show's home page are
// each an entry of their own; an entry without an id is told by its link. A folder stored before
// ids were kept has no id: the entry with an id whose link it names takes it (the one whose stem
// names the folder first), so such a folder is never stored a second time. Storing the same
// entry or page again finds its folder wherever it is; a folder without an article.md (a write
// that never finished) holds nothing and is taken again.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/store/feed_store.hpp"

namespace doroze::feeds {

// What a folder's files say of the article in it.
struct StoredArticle {
  std::optional<std::string> source;    // the source line of its article.md
  std::optional<std::string> entry_id;  // the feed's id of the entry (entry.json)
  bool page_fetched = true;             // false while it holds the feed's own text
  // Its page or some of its pictures are left for a later refresh, whose tries are not spent.
  bool retry_wanted = false;
  StoredArticle(std::optional<std::string> source = std::nullopt,
                std::optional<std::string> entry_id = std::nullopt, bool page_fetched = true,
                bool retry_wanted = false)
      : source(std::move(source)),
        entry_id(std::move(entry_id)),
        page_fetched(page_fetched),
        retry_wanted(retry_wanted) {}
};

// An entry as its folder is found by: the feed's id of it, when there is one, and its link.
struct EntryIdentity {
  std::optional<std::string> id;
  std::string link;
};

class ArticleFolders {
 public:
  // Folder name to what it holds. Folders without an article.md are not listed: they hold
  // nothing.
  using Sources = std::map<std::string, StoredArticle, std::less<>>;

  explicit ArticleFolders(Sources sources = {});

  // The folders below `name` (a feed id, or "saved/" and a site id) and what they hold, read
  // without following links. Needs at least the store's read lock.
  static ArticleFolders read(const FeedStore& store, std::string_view name);

  // The folder that holds the article fetched from `source`.
  std::optional<std::string> folder_of(std::string_view source) const;

  // The folder that holds the entry: by its id, else (for an entry with an id) a folder without
  // one that names its link, the folder its stem names first; an entry without an id by its
  // link.
  std::optional<std::string> folder_of_entry(const EntryIdentity& entry,
                                             std::string_view stem) const;

  // The folder with the id of an entry, when one holds it.
  std::optional<std::string> folder_of_id(std::string_view id) const;

  // The folders without an id that name `link`, not taken by an entry with an id yet.
  std::vector<std::string> folders_without_id(std::string_view link) const;

  // The entry with the id `id` takes the folder (one without an id): no other entry will.
  void adopt(const std::string& folder, const std::string& id);

  // Whether a refresh leaves the folder's article as it is: whole (made from its page, not from
  // the feed's own text, with no picture left for a later refresh), or its retries spent.
  bool complete(std::string_view folder) const;

  // Whether the folder's article was made from its page (not from the feed's own text).
  bool page_fetched(std::string_view folder) const;

  // The folder for the article from `source`: its own when it is stored, else `base` or the
  // first of base-2, base-3, ... that no other article holds. The name counts as taken from
  // now on.
  std::string claim(std::string_view base, std::string_view source);

  // The same for a feed entry, found as `folder_of_entry` finds it.
  std::string claim_entry(std::string_view base, const EntryIdentity& entry);

  // Every folder name, stored or claimed.
  std::vector<std::string> names() const;

 private:
  bool taken(std::string_view name) const;
  std::string free_name(std::string_view base) const;
  void index(const std::string& name, const StoredArticle& article);

  Sources sources_;
  std::map<std::string, std::string, std::less<>> by_source_;  // normalised source to folder
  std::map<std::string, std::string, std::less<>> by_id_;      // entry id to folder
  // Normalised source to the folders without an id that name it, not adopted yet.
  std::map<std::string, std::set<std::string>, std::less<>> without_id_;
};

// The source an address is compared by: its WHATWG serialisation when it parses, else the text.
std::string source_key(std::string_view source);

// Whether the folder name is `stem` itself or `stem` with a numeric suffix ("-2", "-3", ...).
bool folder_named_by_stem(std::string_view folder, std::string_view stem);

// What the files of a folder (a name relative to the feeds folder) say of its article, read
// without following links.
struct StoredSource {
  bool has_article = false;           // the folder holds an article.md
  std::optional<std::string> source;  // its source line, when it has one
  std::optional<std::string> entry_id;
  bool page_fetched = true;
  bool retry_wanted = false;
};
StoredSource stored_source(const std::filesystem::path& feeds_dir, std::string_view folder);

// Whether the folder's content is the entry's: a folder without an article, one with the
// entry's id, or (no id on either side that could tell them apart) one that names its link.
bool holds_entry(const StoredSource& there, const EntryIdentity& entry);

}  // namespace doroze::feeds
