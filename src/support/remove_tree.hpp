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

// Deletes as remove_tree_at does, but the entry first steps aside under a hidden staging name
// of this process (support/staging_names.hpp), in one rename: from then on it is gone from
// every listing, so a deletion cut short (a kill, a failure midway) never leaves the entry half
// emptied under its own name. What a deletion cut short left behind is removed later by
// remove_abandoned_stagings_at. Nothing there is success.
Result<void> discard_tree_at(int parent_fd, std::string_view name);

// Removes every entry of the open folder whose staging name (of a replacement or a deletion)
// belongs to a process that no longer runs; failures are left for a later attempt.
void remove_abandoned_stagings_at(int parent_fd);

}  // namespace doroze
