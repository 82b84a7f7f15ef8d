#pragma once
// Showing a file selected in the desktop's file manager.

#include <filesystem>

#include "support/result.hpp"

namespace doroze {

// Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show `path`
// selected; when no file manager answers, opens the folder that holds it with the desktop's
// default handler. No shell is involved. The error text is the system's description.
Result<void> reveal_in_file_manager(const std::filesystem::path& path);

}  // namespace doroze
