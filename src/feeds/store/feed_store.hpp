#pragma once
// The feed store: the subscriptions and global settings of feeds.json and the read and starred
// marks of state.json, held in memory, and the article folders below the feeds folder.
//
// Every change is applied to the files' current content: under an exclusive lock file beside
// them (`.feeds.lock`), both files are read again (a file that is present but unusable is kept
// aside and memory's content stands in for it), the change is made to that copy, both files are
// replaced atomically, and only then does memory take the copy. So several processes may change
// the store at once and none loses what another recorded, and a change whose save failed leaves
// memory as it was and answers the file system's error.
//
// The callers hold the manager's write lock around every change, and its read lock around the
// reading operations; the file work is done on the caller's thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/store/store_files.hpp"
#include "support/folder_walk.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace doroze {

struct FeedStore {
  std::filesystem::path dir;  // the feeds folder
  FeedsConfig config;
  FeedState state;
};

inline constexpr std::string_view kFeedsFile = "feeds.json";
inline constexpr std::string_view kStateFile = "state.json";
inline constexpr std::string_view kStoreLockFile = ".feeds.lock";

// Creates the folder when missing (a failure is ignored: the saves will report it) and reads
// both files; a missing or unusable file gives its defaults silently. Removes what replacements
// and deletions of processes that no longer run left in the feeds, feed, saved and site folders
// (their hidden staging folders), and writes nothing else.
FeedStore load_feed_store(const std::filesystem::path& dir);

// The change applied to a fresh copy of the store; answers whether it changed anything (nothing
// is written when it did not) or why it refused.
using StoreChange = std::function<Result<bool>(FeedStore& draft)>;

// Applies `change` to the files' current content as described above.
Result<void> change_feed_store(FeedStore& store, const StoreChange& change);

// Appends a subscription; "Feed '{}' already exists" when its id is taken.
Result<void> add_subscription(FeedStore& store, FeedSubscription subscription);

// Replaces the global settings.
Result<void> set_feed_defaults(FeedStore& store, FeedDefaults defaults);

// Sets one subscription's retention; "Feed '{}' not found" when no subscription has the id.
Result<void> set_feed_retention(FeedStore& store, std::string_view feed_id,
                                std::uint32_t retention);

// Removes the feed's subscriptions, its state records and its folder (deleted first; its
// failure saves nothing), holding the feed's lock (store/feed_lock.hpp) so that no refresh
// writes an article into it meanwhile. Refuses an id that is not one plain folder name or is
// "saved". Deletions of folders, here and in pruning, first move the folder aside in one rename
// (support/remove_tree.hpp), so one cut short never leaves a torn folder behind.
Result<void> remove_feed(FeedStore& store, std::string_view feed_id);

// Marks the entry read now (the time replaces an earlier one).
Result<void> set_entry_read(FeedStore& store, std::string_view entry_id);

// Flips the entry's star.
Result<void> toggle_entry_starred(FeedStore& store, std::string_view entry_id);

// Marks every record of the feed and every entry folder of it read; an earlier reading time is
// kept, new records get the current time. "Feed '{}' not found" when no subscription has the id.
Result<void> mark_all_entries_read(FeedStore& store, std::string_view feed_id);

// Keeps the `retention` newest unstarred entries and every starred one; deletes the other
// entries' folders and records. Writes nothing when nothing is to go.
Result<void> prune_entries(FeedStore& store, std::string_view feed_id, std::uint32_t retention);

// A copy of the entry's record, or the default record.
EntryState entry_flags(const FeedStore& store, std::string_view entry_id);

// Subscription id to its number of unread entry folders, for the subscriptions with any.
std::map<std::string, std::uint32_t> count_unread(const FeedStore& store);

// The folder `name` (components separated by "/") below the feeds folder `dir`, opened without
// following a symbolic link on any of its components; -1 (errno set) when it cannot be opened.
UniqueFd open_feeds_subfolder(const std::filesystem::path& dir, std::string_view name);

// The folder `name` (components separated by "/", empty for the feeds folder itself) below the
// feeds folder `dir`, for writing into: the feeds folder made when it is missing, each
// component made when missing if `missing` says so, and none followed when it is a symbolic
// link. What stands in the way is refused: "Could not write into the feeds folder: saved is a
// symbolic link (links are never followed)".
Result<UniqueFd> open_feeds_folder_for_writing(const std::filesystem::path& dir,
                                               std::string_view name, MissingFolders missing);

// The sub-folders of a feed's folder ("<feed id>") or of a site's ("saved/<site id>"), in
// descending byte order of their names (newest first). Only real folders with UTF-8 names count:
// files, symbolic links and names beginning with "." (the staging
// folders of a write in progress) are left out, and a folder reached through a symbolic link lists
// nothing. A name that is neither form, a missing folder or one that cannot be read give none.
std::vector<std::string> list_entry_dirs(const FeedStore& store, std::string_view name);

}  // namespace doroze
