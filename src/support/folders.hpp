#pragma once
// The per-user folders this program uses, read from the environment on every call so that a
// process (or a test) that changes HOME or the XDG variables sees the change.

#include <filesystem>
#include <optional>

#include "support/identity.hpp"

namespace doroze {

std::optional<std::filesystem::path> home_dir();
// ${XDG_CONFIG_HOME:-$HOME/.config}
std::filesystem::path config_home();
// The per-user data folder: config.json, metadata.json and feeds/.
std::filesystem::path data_dir();
// The folder named after the application identifier (window state).
std::filesystem::path app_identifier_dir();
// The XDG documents folder (user-dirs.dirs), else $HOME/Documents.
std::filesystem::path documents_dir();
// documents_dir() / "Raridar": the default library folder and the home of the welcome documents.
std::filesystem::path default_library_dir();
// The XDG download folder, else $HOME/Downloads.
std::filesystem::path download_dir();
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

}  // namespace doroze
