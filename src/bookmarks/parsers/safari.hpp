#pragma once
// Safari's Bookmarks.plist, XML or binary.

#include <plist/plist.h>

#include <optional>
#include <string>
#include <vector>

#include "bookmarks/model.hpp"
#include "support/result.hpp"

namespace doroze {

// The entries of the root's `Children`, not wrapped in a folder. The values the file expands to
// and the nodes built from them are each held to the budget the rule gives the file.
Result<std::vector<BookmarkNode>> read_safari_bookmarks(const std::string& path,
                                                        const BookmarkBudgetRule& rule = {});

// One list or leaf; nothing for any other value, or once the budget is spent.
std::optional<BookmarkNode> safari_bookmark_node(plist_t value, BookmarkBudget& budget);

}  // namespace doroze
