#include "bookmarks/detect.hpp"

#include <sys/stat.h>

#include <array>
#include <string_view>
#include <system_error>

#include "support/folders.hpp"
#include "support/name_text.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;

struct ChromiumPlace {
  BrowserKind kind;
  std::string_view folder;
  std::string_view file;
};

// Folder and file keep their inner "/" and are appended as one component each.
constexpr std::array<ChromiumPlace, 6> kChromiumPlaces = {{
    {BrowserKind::Chrome, "Google/Chrome", "Default/Bookmarks"},
    {BrowserKind::Brave, "BraveSoftware/Brave-Browser", "Default/Bookmarks"},
    {BrowserKind::Arc, "Arc", "User Data/Default/Bookmarks"},
    {BrowserKind::Edge, "Microsoft Edge", "Default/Bookmarks"},
    {BrowserKind::Opera, "com.operasoftware.Opera", "Default/Bookmarks"},
    {BrowserKind::Vivaldi, "Vivaldi", "Default/Bookmarks"},
}};

// Something is there when its attributes can be read, links followed; a folder counts.
bool exists_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_folder_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Adds the browser whose bookmarks are at `path`, when the page can name that path: one that is
// not UTF-8 would read as another file's.
void add_found(std::vector<DetectedBrowser>& found, BrowserKind kind, const fs::path& path) {
  auto text = travelling_path(path);
  if (!text) return;
  found.push_back({kind, std::string(browser_display_name(kind)), std::move(*text), true});
}

std::optional<fs::path> first_firefox_database(const fs::path& profiles) {
  std::error_code ec;
  fs::directory_iterator it(profiles, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const fs::path profile = it->path();
    if (!is_folder_following_links(profile)) continue;
    fs::path database = profile / "places.sqlite";
    if (exists_following_links(database) && name_can_travel(database.native())) return database;
  }
  return std::nullopt;
}

}  // namespace

std::vector<DetectedBrowser> find_browsers_in(const fs::path& home) {
  std::vector<DetectedBrowser> found;
  const fs::path base = home / "Library" / "Application Support";
  for (const ChromiumPlace& place : kChromiumPlaces) {
    const fs::path path = base / fs::path(place.folder) / fs::path(place.file);
    if (exists_following_links(path)) add_found(found, place.kind, path);
  }
  const fs::path safari = home / "Library" / "Safari" / "Bookmarks.plist";
  if (exists_following_links(safari)) add_found(found, BrowserKind::Safari, safari);
  if (auto database = first_firefox_database(base / "Firefox" / "Profiles")) {
    add_found(found, BrowserKind::Firefox, *database);
  }
  return found;
}

std::vector<DetectedBrowser> find_browsers() {
  const auto home = home_dir();
  if (!home) return {};
  return find_browsers_in(*home);
}

}  // namespace doroze
