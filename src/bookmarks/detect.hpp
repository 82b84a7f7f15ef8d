#pragma once
// Finding browsers by their bookmark files at the usual places under the home folder.

#include <filesystem>
#include <optional>
#include <vector>

#include "bookmarks/model.hpp"

namespace doroze {

// The browsers whose bookmark store exists under `home`: the Chromium family in a fixed order,
// then Safari, then Firefox (its first profile, in listing order, that holds places.sqlite).
// Never fails: anything that cannot be examined counts as absent.
std::vector<DetectedBrowser> find_browsers_in(const std::filesystem::path& home);

// find_browsers_in for the current home folder; empty when there is none.
std::vector<DetectedBrowser> find_browsers();

}  // namespace doroze
