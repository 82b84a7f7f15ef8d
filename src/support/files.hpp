#pragma once
// File helpers shared by every store: whole-file reads, atomic replacement, and keeping an
// unreadable stored file aside before it is overwritten.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace doroze {

// "No such file or directory (os error 2)".
std::string os_error(int errnum);

// Writes all of `bytes` to `fd`, retrying short and interrupted writes; false with errno set
// on failure.
bool write_all(int fd, std::string_view bytes);

// Reads a whole regular file. A directory, FIFO, socket or device is refused at once (never
// opened for reading), so it cannot hang or read forever.
Result<std::string> read_regular_file(const std::filesystem::path& path);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so a reader sees either the old or the new content, never a torn file.
Result<void> atomic_replace(const std::filesystem::path& path, std::string_view bytes);

// Renames an existing file that failed to load to "<name>.invalid-<UTC stamp>" and says so on
// stderr, so the next save does not destroy what the user had.
void keep_invalid_aside(const std::filesystem::path& path);

}  // namespace doroze
