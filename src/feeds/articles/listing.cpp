/*
 * Turns the folders of the store into rows for the front end. Feed entries and saved pages share
 * one path: the public call checks the id, rows_of walks the folder names in the order
 * list_entry_dirs gives them, and article_row gathers each row from article.md, meta.json, the
 * entry record and the stored flags. Only a missing article.md or a path that cannot be passed on
 * drops a row; the other sources merely leave fields empty or at a fallback.
 */
#include "feeds/articles/listing.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include "feeds/articles/article_folder.hpp"
#include "feeds/articles/entry_record.hpp"
#include "feeds/articles/frontmatter.hpp"
#include "feeds/store/ids.hpp"
#include "feeds/store/saved_sites.hpp"
#include "support/files.hpp"
#include "support/name_text.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace fs = std::filesystem;

namespace {

// lstat looks at the link itself, so a symbolic link counts as neither a file nor a folder,
// whatever it points to.
bool exists_plain(const fs::path& path, bool folder) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// The UTF-8 check also meets the precondition of read_article_frontmatter.
std::optional<std::string> utf8_file(const fs::path& path) {
  auto text = read_regular_file(path);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// The row of one article folder; none when it holds no article.md, or when its path cannot reach
// the page as it is. Nothing is followed out of the folder: article.md, meta.json and
// preview.jpg count only as regular files.
std::optional<EntryInfo> article_row(const FeedStore& store, const fs::path& folder,
                                     std::string_view feed_id, std::string_view name) {
  const fs::path article = folder / std::string(kArticleFile);
  if (!exists_plain(article, false)) return std::nullopt;
  auto article_text = travelling_path(article);
  if (!article_text) return std::nullopt;
  EntryInfo row;
  // The flags are looked up by this id, so it must keep the form save_article.cpp gives its rows:
  // "<feed id>/<folder>", or "saved/<site id>/<folder>" for a saved page.
  row.id = fmt::format("{}/{}", feed_id, name);
  row.feed_id = std::string(feed_id);

  std::optional<OgMetadata> og;
  if (auto meta = utf8_file(folder / std::string(kMetaFile))) {
    if (auto parsed = read_store_object<OgMetadata>(*meta)) og = std::move(*parsed);
  }
  // An article.md that cannot be read or is not UTF-8 counts as empty text: the row stays, with
  // the folder's name as title and an empty source.
  const ArticleFrontmatter front = read_article_frontmatter(utf8_file(article).value_or(""));
  const EntryState flags = entry_flags(store, row.id);
  if (auto record = read_entry_record(folder)) row.fetch_error = std::move(record->fetch_error);

  row.title = front.title.value_or(std::string(name));
  row.author = front.author;
  row.date = front.date;
  row.source_url = front.source.value_or("");
  row.article_path = std::move(*article_text);
  if (const fs::path preview = folder / std::string(kPreviewFile); exists_plain(preview, false)) {
    row.preview_path = travelling_path(preview);
  }
  if (og) row.og_description = og->description;
  row.read = flags.read;
  row.starred = flags.starred;
  return row;
}

std::vector<EntryInfo> rows_of(const FeedStore& store, const std::string& folder_name) {
  std::vector<EntryInfo> rows;
  const fs::path folder = store.dir / folder_name;
  for (const std::string& name : list_entry_dirs(store, folder_name)) {
    if (auto row = article_row(store, folder / name, folder_name, name)) {
      rows.push_back(std::move(*row));
    }
  }
  return rows;
}

}  // namespace

std::vector<EntryInfo> feed_entry_rows(const FeedStore& store, std::string_view feed_id) {
  if (!check_feed_id(feed_id)) return {};
  return rows_of(store, std::string(feed_id));
}

std::vector<EntryInfo> saved_article_rows(const FeedStore& store, std::string_view site_id) {
  // Checked before the id becomes part of a path, so it can name only one folder directly below
  // the saved folder.
  if (!is_plain_folder_name(site_id)) return {};
  return rows_of(store, fmt::format("{}/{}", kSavedFolder, site_id));
}

std::vector<SavedSite> saved_site_rows(const FeedStore& store) {
  std::vector<SavedSite> rows;
  for (const auto& [id, site] : load_saved_sites(store).sites) {
    // The values follow the order of SavedSite's members; the icon path and the count are
    // placeholders filled in below.
    SavedSite row{id, site.domain, site.title, std::nullopt, site.has_feed, site.feed_url, 0};
    if (site.favicon_path) row.favicon_path = store_path_text(store, *site.favicon_path);
    // Counts folder names without article_row's checks, so the number can be higher than the rows
    // saved_article_rows returns.
    row.article_count = static_cast<std::uint32_t>(
        list_entry_dirs(store, fmt::format("{}/{}", kSavedFolder, id)).size());
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> store_path_text(const FeedStore& store, std::string_view relative) {
  // Joined as text because the "/" of std::filesystem::path would drop the feeds folder if
  // `relative` began with a slash.
  return travelling_path(fmt::format("{}/{}", store.dir.native(), relative));
}

}  // namespace doroze::feeds
