#pragma once
// Sidecar files: `<folder>/.doroze/<name>.doroze.json` beside the document `<folder>/<name>`.
// Paths come from the page, so they are checked before anything is touched: a document path
// must be absolute, free of "." and ".." components and name an existing regular file, and the
// `.doroze` folder and the sidecar file are never followed through a symbolic link.

#include <filesystem>
#include <optional>
#include <string_view>

#include "sidecar/model.hpp"
#include "support/result.hpp"

namespace doroze {

inline constexpr const char* kInvalidSourcePath = "Invalid source path";

// Where the sidecar of `document` lives, by the path alone; none when the path has no folder
// and file name or fails the checks above (the file's existence is not looked at).
std::optional<std::filesystem::path> sidecar_path(std::string_view document);

// The document's sidecar, or none when it has none or it cannot be read whole and valid (a
// link, a file with other names, or one over 16 MiB is not read).
std::optional<Sidecar> load_sidecar(std::string_view document);

// Replaces the sidecar atomically (a temporary file renamed over it, which the file watcher
// does not report), creating the `.doroze` folder when missing. The record is written with
// version 1. A sidecar that is a link or has other names (a hard link) is refused; one that
// does not load is kept aside first; a sidecar larger than the 16 MiB that loading reads is
// refused, so that whatever was saved can be read back.
Result<void> write_sidecar(std::string_view document, const Sidecar& sidecar);

}  // namespace doroze
