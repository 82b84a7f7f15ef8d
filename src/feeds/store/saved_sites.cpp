/*
 * Turns page addresses into site ids and keeps the records of those sites in sites.json. A change
 * takes the store's lock, reads the file, keeps an unusable one aside, lets the callback edit the
 * records and writes them back if the callback asks for it. Plain loading shares the same reader
 * but falls back to an empty set of sites.
 */
#include "feeds/store/saved_sites.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>

#include "feeds/store/ids.hpp"
#include "feeds/url/url.hpp"
#include "support/file_lock.hpp"
#include "support/files.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

// The file's sites, read from the saved folder without following a link on the way; `present`
// tells a missing file from an unusable one.
std::optional<SavedSitesConfig> read_sites_file(const FeedStore& store, bool& present) {
  present = false;
  UniqueFd saved = open_feeds_subfolder(store.dir, kSavedFolder);
  if (saved.get() < 0) return std::nullopt;
  const std::string name(kSitesFile);
  struct stat st {};
  // A link or a folder under this name counts as present but is refused below, so a change treats
  // it as an unusable file.
  present = ::fstatat(saved.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!present || !S_ISREG(st.st_mode)) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging if a FIFO has taken the name since the check above. The
  // second stat describes the file actually opened, and its size bounds the read.
  UniqueFd file(
      ::openat(saved.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto text = read_up_to(file.get(), static_cast<std::size_t>(st.st_size));
  if (!text) return std::nullopt;
  auto parsed = parse_saved_sites_config(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

Result<SavedSitesConfig> parse_saved_sites_config(std::string_view text) {
  return read_store_object<SavedSitesConfig>(text);
}

std::string write_saved_sites_config(const SavedSitesConfig& config) {
  return to_pretty(config, 32 + config.sites.size() * 200);
}

std::optional<SiteOfUrl> site_from_url(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || parsed->host().empty()) return std::nullopt;
  std::string domain = parsed->host();
  if (domain.starts_with("www.")) domain.erase(0, 4);
  std::string id = domain;
  for (char& c : id) {
    if (c == '.') c = '-';
  }
  return SiteOfUrl{std::move(id), std::move(domain)};
}

SavedSitesConfig load_saved_sites(const FeedStore& store) {
  bool present = false;
  return read_sites_file(store, present).value_or(SavedSitesConfig{});
}

// Takes no lock itself; `change_saved_sites` calls it while holding the store's lock.
Result<void> save_saved_sites(const FeedStore& store, const SavedSitesConfig& sites) {
  auto saved = open_feeds_folder_for_writing(store.dir, kSavedFolder, MissingFolders::Made);
  if (!saved) return std::move(saved).take_error();
  return atomic_replace_at(saved->get(), kSitesFile, write_saved_sites_config(sites));
}

bool saved_site_known(const FeedStore& store, std::string_view site_id) {
  auto lock = ExclusiveFileLock::acquire(store.dir / kStoreLockFile);
  return load_saved_sites(store).sites.contains(site_id);
}

Result<void> change_saved_sites(const FeedStore& store, const SitesChange& change) {
  std::error_code ec;
  fs::create_directories(store.dir, ec);
  auto lock = ExclusiveFileLock::acquire(store.dir / kStoreLockFile);
  if (!lock) return std::move(lock).take_error();
  bool present = false;
  std::optional<SavedSitesConfig> current = read_sites_file(store, present);
  // No content although the file is present means it is unusable; a missing file leaves nothing to
  // keep aside.
  if (!current && present) {
    UniqueFd saved = open_feeds_subfolder(store.dir, kSavedFolder);
    const fs::path shown = store.dir / std::string(kSavedFolder) / std::string(kSitesFile);
    if (saved.get() >= 0) keep_invalid_aside_at(saved.get(), kSitesFile, shown.string());
  }
  SavedSitesConfig sites = std::move(current).value_or(SavedSitesConfig{});
  if (!change(sites)) return {};
  return save_saved_sites(store, sites);
}

}  // namespace doroze
