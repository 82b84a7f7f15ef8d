/*
 * Judges names by their text alone, without touching the disk; the feed check and the listing
 * check both build on the plain-name check.
 */
#include "feeds/store/ids.hpp"

#include <fmt/format.h>

namespace doroze {

bool is_plain_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the view would end before the NUL.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<void> check_feed_id(std::string_view id) {
  if (!is_plain_folder_name(id) || id == kSavedFolder) {
    return fail(fmt::format("Invalid feed id '{}'", id));
  }
  return {};
}

bool is_entry_folder_name(std::string_view name) {
  // A bare "saved/" gets in here and is then refused, because the name after the slash is empty.
  if (name.size() > kSavedFolder.size() && name.substr(0, kSavedFolder.size()) == kSavedFolder &&
      name[kSavedFolder.size()] == '/') {
    return is_plain_folder_name(name.substr(kSavedFolder.size() + 1));
  }
  return check_feed_id(name).ok();
}

}  // namespace doroze
