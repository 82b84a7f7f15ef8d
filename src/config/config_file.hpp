#pragma once
// The settings file: config.json in the per-user data folder, read once at start and replaced
// whole by every save.

#include <filesystem>

#include "config/config.hpp"
#include "support/result.hpp"

namespace doroze {

// <data folder>/config.json
std::filesystem::path config_path();

// The record stored at `path`, or why it cannot be used (missing, unreadable, not UTF-8, not
// JSON, a byte-order mark, text after the value, a key given twice, a broken field rule).
Result<DorozeConfig> read_config_file(const std::filesystem::path& path);

// The stored record, or the default record when the file is missing or unusable. Never writes.
DorozeConfig load_config();

// Writes the pretty form atomically, creating the folder first. A file already there that does
// not load is kept aside before it is replaced. Errors: "Failed to create config dir: {}",
// "Failed to serialize config: {}", "Failed to write config: {}".
Result<void> save_config(const DorozeConfig& config);
Result<void> save_config_at(const std::filesystem::path& path, const DorozeConfig& config);

}  // namespace doroze
