#pragma once
// The hidden names an entry takes while this program replaces or deletes it:
// ".<name><marker><pid>-<16 hex digits>", beside the entry. Listings skip names that begin with
// "." (folder_replace.hpp), so what stands under a staging name is never taken for the entry;
// the pid tells a staging name that a running process is using from one that a process killed
// midway left behind.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace doroze {

// The marker of a folder being built to replace the entry, and of an entry being deleted.
inline constexpr std::string_view kReplacingMarker = ".partial-";
inline constexpr std::string_view kDeletingMarker = ".deleting-";

// A new staging name of this process for `name`.
std::string staging_name_for(std::string_view name, std::string_view marker);

// The process that took the staging name `entry`, when `entry` is one: of the entry `name` and
// the marker when they are given, of any entry and either marker otherwise.
std::optional<pid_t> staging_owner(std::string_view entry, std::string_view name = {},
                                   std::string_view marker = {});

// Whether `entry` is a staging name whose process no longer runs (never one of this process).
bool is_abandoned_staging(std::string_view entry, std::string_view name = {},
                          std::string_view marker = {});

}  // namespace doroze
