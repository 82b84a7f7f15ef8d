#pragma once
// The sites whose pages were saved: how a page's address gives its site (id and domain), and
// saved/sites.json, the record of each site made when its first page was saved.
//
// sites.json is read under the manager's lock (read or write) and rewritten only under its
// write lock. Between processes, every change is applied to the file's current content under
// the store's lock file (`.feeds.lock`), as the store's own files are; a file that is present
// but unusable is kept aside before it is replaced.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/store/feed_store.hpp"
#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {

inline constexpr std::string_view kSitesFile = "sites.json";
inline constexpr std::string_view kSiteIconFile = "favicon.png";

struct SavedSiteEntry {
  std::string domain;
  std::string title;                        // the Open Graph site name of its first page, else
                                            // the domain
  std::optional<std::string> favicon_path;  // "saved/<site id>/favicon.png", relative
  bool has_feed = false;
  std::optional<std::string> feed_url;
  bool operator==(const SavedSiteEntry&) const = default;
};

constexpr auto describe(Of<SavedSiteEntry>) {
  using E = SavedSiteEntry;
  return record<E>("SavedSiteEntry", "feeds", "", field("domain", &E::domain),
                   field("title", &E::title), field("favicon_path", &E::favicon_path),
                   field("has_feed", &E::has_feed), field("feed_url", &E::feed_url));
}

// The content of sites.json: records by site id, the name of the site's folder under `saved`.
struct SavedSitesConfig {
  std::map<std::string, SavedSiteEntry, std::less<>> sites;
  bool operator==(const SavedSitesConfig&) const = default;
};

constexpr auto describe(Of<SavedSitesConfig>) {
  using C = SavedSitesConfig;
  return record<C>("SavedSitesConfig", "feeds", "", field("sites", &C::sites).may_be_absent());
}

Result<SavedSitesConfig> parse_saved_sites_config(std::string_view text);
std::string write_saved_sites_config(const SavedSitesConfig& config);

struct SiteOfUrl {
  std::string id;      // the domain with every "." made "-"
  std::string domain;  // the host without one leading "www."
  bool operator==(const SiteOfUrl&) const = default;
};

// None for an address that does not parse or has no host. The port and path play no part.
std::optional<SiteOfUrl> site_from_url(std::string_view url);

// sites.json of the store's folder; no sites when it is missing or unusable. Writes nothing.
SavedSitesConfig load_saved_sites(const FeedStore& store);

// Replaces sites.json (creating the `saved` folder); the error is the file system's text.
Result<void> save_saved_sites(const FeedStore& store, const SavedSitesConfig& sites);

// Whether sites.json holds the site, read under the store's lock file so that it cannot fall
// between another process's listing of the site's folder and its removal of the site.
bool saved_site_known(const FeedStore& store, std::string_view site_id);

// What a change does with the current sites: whether it changed anything that must be written.
using SitesChange = std::function<bool(SavedSitesConfig& sites)>;

// Applies `change` to the file's current content under the store's lock file and writes the
// result when the change says so.
Result<void> change_saved_sites(const FeedStore& store, const SitesChange& change);

}  // namespace doroze
