#include "feeds/articles/delete_saved.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "feeds/store/ids.hpp"
#include "feeds/store/saved_sites.hpp"
#include "support/files.hpp"
#include "support/remove_tree.hpp"

namespace doroze::feeds {

namespace {

struct SavedPageId {
  std::string site;
  std::string folder;
};

std::optional<SavedPageId> parse_saved_page_id(std::string_view id) {
  const std::size_t first = id.find('/');
  if (first == std::string_view::npos || id.substr(0, first) != kSavedFolder) return std::nullopt;
  const std::string_view rest = id.substr(first + 1);
  const std::size_t second = rest.find('/');
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view site = rest.substr(0, second);
  const std::string_view folder = rest.substr(second + 1);
  if (!is_plain_folder_name(site) || !is_plain_folder_name(folder)) return std::nullopt;
  return SavedPageId{std::string(site), std::string(folder)};
}

// Removes the site's folder once it holds no page: its files (the icon and any other) go, but
// no folder inside it is touched, so a page that a save is writing right now (its staging
// folder, or the folder it just put in place) survives and keeps the site's folder. Failures are
// ignored.
void remove_empty_site_folder(int saved_fd, const std::string& site) {
  UniqueFd site_fd(
      ::openat(saved_fd, site.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (site_fd.get() < 0) return;
  std::vector<std::string> files;
  {
    UniqueFd listing(::dup(site_fd.get()));
    DIR* dir = listing.get() < 0 ? nullptr : ::fdopendir(listing.get());
    if (dir == nullptr) return;
    listing.release();
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(site_fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISDIR(st.st_mode)) files.emplace_back(name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : files) ::unlinkat(site_fd.get(), name.c_str(), 0);
  ::unlinkat(saved_fd, site.c_str(), AT_REMOVEDIR);
}

}  // namespace

Result<void> delete_saved_article(FeedManager& manager, std::string_view entry_id) {
  const std::optional<SavedPageId> page = parse_saved_page_id(entry_id);
  if (!page) return fail(fmt::format("Invalid saved article ID: {}", entry_id));

  // The page's folder goes first, without the lock.
  {
    const std::string site_folder = fmt::format("{}/{}", kSavedFolder, page->site);
    UniqueFd site_fd = open_feeds_subfolder(manager.dir(), site_folder);
    if (site_fd.get() < 0 && errno != ENOENT) return fail(os_error(errno));
    if (site_fd.get() >= 0) {
      if (auto removed = discard_tree_at(site_fd.get(), page->folder); !removed) return removed;
    }
  }

  auto store = manager.store().write();
  // A failed save is no failure of the deletion: the record stays gone in memory and reaches
  // state.json with the next save.
  (void)change_feed_store(*store, [&](FeedStore& draft) -> Result<bool> {
    draft.state.entries.erase(std::string(entry_id));
    return true;
  });
  const std::string site_folder = fmt::format("{}/{}", kSavedFolder, page->site);
  // The listing, the removal of the site and of its folder happen under the store's lock file
  // too, which a save takes to look its site up after writing its page (see save_article.cpp).
  (void)change_saved_sites(*store, [&](SavedSitesConfig& sites) {
    if (!list_entry_dirs(*store, site_folder).empty()) return false;
    sites.sites.erase(page->site);
    UniqueFd saved_fd = open_feeds_subfolder(store->dir, kSavedFolder);
    if (saved_fd.get() >= 0) remove_empty_site_folder(saved_fd.get(), page->site);
    return true;
  });
  return {};
}

}  // namespace doroze::feeds
