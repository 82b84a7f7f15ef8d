#pragma once
// The ids of the feed store that become paths: a feed id names a folder of the feeds folder, a
// site id a folder of its `saved` folder. Each must be exactly one plain path component, so
// nothing built from it can reach the feeds folder itself, a folder outside it or (for a feed)
// the saved pages.

#include <string_view>

#include "support/result.hpp"

namespace doroze {

// The folder of the saved pages, which no feed may take.
inline constexpr std::string_view kSavedFolder = "saved";

// Not empty, not "." or "..", no "/", "\" or NUL.
bool is_plain_folder_name(std::string_view name);

// A plain folder name other than "saved"; else "Invalid feed id '{}'".
Result<void> check_feed_id(std::string_view id);

// What an entry listing may name: a feed id, or "saved/" and a plain folder name (a site).
bool is_entry_folder_name(std::string_view name);

}  // namespace doroze
