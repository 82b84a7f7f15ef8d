#include "config/config.hpp"

#include "support/folders.hpp"
#include "support/name_text.hpp"

namespace doroze {

std::vector<std::string> all_format_ids() {
  return {"plaintext", "markdown", "csv", "json", "yaml", "fountain", "ini", "code"};
}

DorozeConfig fresh_config() {
  DorozeConfig config;
  config.defaults.enabled_formats = all_format_ids();
  return config;
}

DorozeConfig default_config() {
  DorozeConfig config = fresh_config();
  // A library folder whose path is not UTF-8 would be listed, and scanned, as another folder.
  if (auto library = travelling_path(default_library_dir())) {
    config.directories.push_back({std::move(*library), std::nullopt});
  }
  return config;
}

std::vector<std::filesystem::path> directory_paths(const DorozeConfig& config) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(config.directories.size());
  for (const DirectoryConfig& dir : config.directories) paths.emplace_back(dir.path);
  return paths;
}

}  // namespace doroze
