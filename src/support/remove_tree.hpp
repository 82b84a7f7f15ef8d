#pragma once
// Deleting a folder with all it holds, confined to it: nothing outside can be reached. Links
// are removed, never followed (a symbolic link at the top is removed itself); the walk holds
// one descriptor at a time and no recursion, so depth costs neither descriptors nor stack; a
// folder moved or swapped while the walk climbs back ends it with an error instead of
// deleting elsewhere; other file systems mounted below are not entered.

#include <string_view>

#include "support/result.hpp"

namespace doroze {

// Removes the entry `name` (one path component) of the open folder `parent_fd`, with its whole
// tree when it is a folder. Nothing there is success. Errors are the file system's text.
Result<void> remove_tree_at(int parent_fd, std::string_view name);

}  // namespace doroze
