/*
 * Works out per-user folders from environment variables and the user-dirs.dirs file, falling back
 * to fixed names under the home folder, and to relative paths when HOME is unset too. Nothing is
 * cached or created.
 */
#include "support/folders.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace doroze {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, so callers reach their fallbacks.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Looks up KEY in user-dirs.dirs, as written by xdg-user-dirs: KEY="$HOME/Folder" or an
// absolute path.
std::optional<fs::path> user_dir(const std::string& key) {
  std::ifstream in(config_home() / "user-dirs.dirs");
  std::string line;
  const auto home = home_dir();
  while (std::getline(in, line)) {
    // The key must start the line, so a commented-out entry is passed over. The first match
    // decides, even when its value proves unusable.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.rfind("$HOME", 0) == 0) {
      if (!home) return std::nullopt;
      std::string rest = value.substr(5);
      // Without this, joining "/Docs" to the home path would give "/Docs" itself, because an
      // absolute right-hand side replaces the left.
      if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      return rest.empty() ? *home : *home / rest;
    }
    if (!value.empty() && value.front() == '/') return fs::path(value);
    // Any other relative value counts as no setting.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (auto home = env("HOME")) return fs::path(*home);
  return std::nullopt;
}

fs::path config_home() {
  // A relative XDG_CONFIG_HOME is ignored.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') return fs::path(*xdg);
  if (auto home = home_dir()) return *home / ".config";
  return fs::path(".");
}

fs::path data_dir() { return config_home() / "doroze"; }

fs::path app_identifier_dir() { return config_home() / kAppIdentifier; }

fs::path documents_dir() {
  if (auto dir = user_dir("XDG_DOCUMENTS_DIR")) return *dir;
  if (auto home = home_dir()) return *home / "Documents";
  return fs::path("Documents");
}

fs::path default_library_dir() { return documents_dir() / "Raridar"; }

fs::path download_dir() {
  if (auto dir = user_dir("XDG_DOWNLOAD_DIR")) return *dir;
  if (auto home = home_dir()) return *home / "Downloads";
  return fs::path("Downloads");
}

fs::path temp_dir() {
  if (auto tmp = env("TMPDIR")) return fs::path(*tmp);
  return fs::path("/tmp");
}

}  // namespace doroze
