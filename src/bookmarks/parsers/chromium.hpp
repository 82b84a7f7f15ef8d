#pragma once
// The JSON bookmark file of Chromium-family browsers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bookmarks/model.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

// The three roots, named "Bookmarks Bar", "Other Bookmarks" and "Mobile Bookmarks". The parsed
// file and the nodes built from it are each held to the budget the rule gives the file.
Result<std::vector<BookmarkNode>> read_chromium_bookmarks(const std::string& path,
                                                          const BookmarkBudgetRule& rule = {});

// One node of the file; nothing when it has no string `type` or an unknown one, or once the
// budget is spent. A given display name replaces the node's own name.
std::optional<BookmarkNode> chromium_bookmark_node(const Json& node,
                                                   std::optional<std::string_view> display_name,
                                                   BookmarkBudget& budget);

// `date_added` (microseconds since 1601 as a decimal string) as UTC text
// "%Y-%m-%dT%H:%M:%SZ" for the years -262143 to 262142; a string that does not convert is kept as
// it is; anything but a string gives nothing.
std::optional<std::string> chromium_added(const Json* date_added);

// Parses a whole bookmark file: at most 128 nested arrays and objects, nothing but whitespace
// after the value. Error texts give the place, never the content.
// `max_bytes` bounds the parsed tree's memory (0 sets none).
Result<Json> parse_bookmark_json(std::string_view text, std::size_t max_bytes = 0);

}  // namespace doroze
