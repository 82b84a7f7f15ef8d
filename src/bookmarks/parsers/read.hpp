#pragma once
// Reading one browser's bookmark tree with the reader its kind calls for.

#include <string>
#include <vector>

#include "bookmarks/model.hpp"
#include "support/result.hpp"

namespace doroze {

// Fails with "Bookmark file not found: <path>" when nothing is at `path` (a folder counts as
// something); otherwise the kind picks the reader, whatever browser the file came from.
Result<std::vector<BookmarkNode>> read_bookmarks(BrowserKind kind, const std::string& path);

}  // namespace doroze
