#pragma once
// Safari's Bookmarks.plist, XML or binary.

#include <plist/plist.h>

#include <optional>
#include <string>
#include <vector>

#include "bookmarks/model.hpp"
#include "support/result.hpp"

namespace doroze {

// The entries of the root's `Children`, not wrapped in a folder.
Result<std::vector<BookmarkNode>> read_safari_bookmarks(const std::string& path);

// One list or leaf; nothing for any other value.
std::optional<BookmarkNode> safari_bookmark_node(plist_t value);

}  // namespace doroze
