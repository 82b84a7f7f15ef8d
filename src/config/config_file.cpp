/*
 * Loads and saves the settings record as one JSON file in the data folder. A failed load falls
 * back to the default record and leaves the disk alone; a save prepares the folder and the text,
 * sets an unusable file aside, then replaces it whole.
 */
#include "config/config_file.hpp"

#include <exception>
#include <string>
#include <system_error>

#include "support/codec.hpp"
#include "support/files.hpp"
#include "support/folders.hpp"
#include "support/json.hpp"

namespace doroze {
namespace fs = std::filesystem;

fs::path config_path() { return data_dir() / "config.json"; }

Result<DorozeConfig> read_config_file(const fs::path& path) {
  auto bytes = read_regular_file(path);
  if (!bytes) return std::move(bytes).take_error();
  return read_json_text<DorozeConfig>(*bytes);
}

DorozeConfig load_config() {
  if (auto stored = read_config_file(config_path())) return std::move(*stored);
  return default_config();
}

Result<void> save_config(const DorozeConfig& config) {
  return save_config_at(config_path(), config);
}

Result<void> save_config_at(const fs::path& path, const DorozeConfig& config) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("Failed to create config dir: " + os_error(ec.value()));
  }
  // The whole text is built before the settings file is touched, so a serialization error leaves
  // the stored file as it was.
  std::string text;
  try {
    text = to_pretty(config);
  } catch (const std::exception& e) {
    return fail(std::string("Failed to serialize config: ") + e.what());
  }
  // What the user had is kept when it never loaded (it was not the record now in memory).
  if (fs::exists(fs::symlink_status(path, ec)) && !read_config_file(path)) {
    // symlink_status does not follow links, so a dangling link counts as present too.
    keep_invalid_aside(path);
  }
  if (auto written = atomic_replace(path, text); !written) {
    return fail("Failed to write config: " + written.error());
  }
  return {};
}

}  // namespace doroze
