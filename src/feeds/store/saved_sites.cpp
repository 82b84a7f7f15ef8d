#include "feeds/store/saved_sites.hpp"

#include <system_error>

#include "feeds/store/ids.hpp"
#include "feeds/url/url.hpp"
#include "support/file_lock.hpp"
#include "support/files.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

fs::path sites_file(const FeedStore& store) {
  return store.dir / std::string(kSavedFolder) / std::string(kSitesFile);
}

// The file's sites; `present` tells a missing file from an unusable one.
std::optional<SavedSitesConfig> read_sites_file(const fs::path& path, bool& present) {
  std::error_code ec;
  present = fs::exists(fs::symlink_status(path, ec));
  if (!present) return std::nullopt;
  auto text = read_regular_file(path);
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
  return read_sites_file(sites_file(store), present).value_or(SavedSitesConfig{});
}

Result<void> save_saved_sites(const FeedStore& store, const SavedSitesConfig& sites) {
  std::error_code ec;
  fs::create_directories(store.dir / std::string(kSavedFolder), ec);
  if (ec) return fail(os_error(ec.value()));
  return atomic_replace(sites_file(store), write_saved_sites_config(sites));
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
  const fs::path path = sites_file(store);
  bool present = false;
  std::optional<SavedSitesConfig> current = read_sites_file(path, present);
  if (!current && present) keep_invalid_aside(path);
  SavedSitesConfig sites = std::move(current).value_or(SavedSitesConfig{});
  if (!change(sites)) return {};
  return save_saved_sites(store, sites);
}

}  // namespace doroze
