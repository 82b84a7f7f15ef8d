#pragma once
// Walking down from an open folder without ever following a symbolic link: each component is
// opened relative to the one above it, with O_NOFOLLOW, so a link planted anywhere on the way
// (or swapped in while the walk runs) is refused rather than taken to somewhere else. Files and
// folders are then made relative to the descriptor the walk ends with.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace doroze {

enum class MissingFolders { Refused, Made };

// The folder `relative` (plain components joined by "/"; empty for the root itself) below the
// open folder `root_fd`. With MissingFolders::Made a missing component is made (mkdirat, which
// follows no link either). The failure names the component, counted from the root: "a/b is a
// symbolic link (links are never followed)", "a/b is not a folder", or the file system's text.
Result<UniqueFd> open_folder_below(int root_fd, std::string_view relative, MissingFolders missing);

// The names of the entries of the open folder `dir_fd` ("." and ".." left out), read through a
// descriptor of their own. The error is the file system's text.
Result<std::vector<std::string>> names_in_folder(int dir_fd);

// Opens an absolute path for reading when it names a regular file and no component of it, the
// file included, is a symbolic link: one openat2 with RESOLVE_NO_SYMLINKS where the kernel has
// it, else the walk above from "/" with the path made lexically plain (with no link on the way,
// "a/b/.." is "a"). A directory, FIFO, socket or device is refused without being read.
Result<OpenedFile> open_regular_file_without_links(const std::filesystem::path& path);
// The same by the walk alone, as it runs where openat2 is missing.
Result<OpenedFile> open_regular_file_walking_without_links(const std::filesystem::path& path);

}  // namespace doroze
