#pragma once
// Walking down from an open folder without ever following a symbolic link: each component is
// opened relative to the one above it, with O_NOFOLLOW, so a link planted anywhere on the way
// (or swapped in while the walk runs) is refused rather than taken to somewhere else. Files and
// folders are then made relative to the descriptor the walk ends with.

#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace doroze {

enum class MissingFolders { Refused, Made };

// The folder `relative` (plain components joined by "/"; empty for the root itself) below the
// open folder `root_fd`. With MissingFolders::Made a missing component is made (mkdirat, which
// follows no link either). The failure names the component, counted from the root: "a/b is a
// symbolic link (links are never followed)", "a/b is not a folder", or the file system's text.
Result<UniqueFd> open_folder_below(int root_fd, std::string_view relative, MissingFolders missing);

}  // namespace doroze
