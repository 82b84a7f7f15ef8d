#pragma once
// Deleting one saved page: its folder first (without the lock), then, under the manager's write
// lock, its read and starred marks, and the site with its folder and icon when no page is left.

#include <string_view>

#include "feeds/manager.hpp"
#include "support/result.hpp"

namespace doroze::feeds {

// `entry_id` is "saved/<site id>/<folder>", each part one plain folder name; anything else is
// "Invalid saved article ID: {}" and changes nothing. A folder that cannot be deleted answers
// the file system's text and touches no record; a page already gone is no error.
Result<void> delete_saved_article(FeedManager& manager, std::string_view entry_id);

}  // namespace doroze::feeds
