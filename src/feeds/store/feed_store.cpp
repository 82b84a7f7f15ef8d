/*
 * Keeps subscriptions and entry marks in step between memory, two JSON files and the article
 * folders. The changing functions hand a callback to change_feed_store, which takes the store's
 * lock, rereads both files into a draft, runs the callback, saves, and only then replaces the
 * caller's store. Callbacks therefore read and alter the draft, not the store they were called
 * with. A record is tied to its folder by a key made of the feed id, a slash and the folder's
 * name, and folder listings drive the counting and pruning.
 */
#include "feeds/store/feed_store.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "feeds/store/feed_lock.hpp"
#include "feeds/store/ids.hpp"
#include "support/file_lock.hpp"
#include "support/files.hpp"
#include "support/folder_replace.hpp"
#include "support/remove_tree.hpp"
#include "support/staging_names.hpp"
#include "support/time_text.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

// How a store file was found.
template <class T>
struct StoredFile {
  // True with an empty `value` marks a file that is there but unusable, which callers treat
  // differently from a missing one.
  bool present = false;
  std::optional<T> value;  // when present and usable
};

template <class T, class Parse>
StoredFile<T> read_store_file(const fs::path& path, Parse parse) {
  StoredFile<T> file;
  std::error_code ec;
  // A symbolic link is not followed here, so one without a target counts as present rather than
  // missing.
  file.present = fs::exists(fs::symlink_status(path, ec));
  if (!file.present) return file;
  auto text = read_regular_file(path);
  if (!text) return file;
  auto parsed = parse(*text);
  if (parsed) file.value = std::move(*parsed);
  return file;
}

// The file's current content into `into`; a present but unusable file is kept aside and `into`
// keeps memory's content.
template <class T, class Parse>
void refresh_from_file(const fs::path& path, Parse parse, T& into) {
  // There are three outcomes: usable content replaces `into`, an unusable file is kept aside
  // before a save can replace it, and a missing file leaves `into` alone, so the next save
  // recreates the file from memory.
  StoredFile<T> file = read_store_file<T>(path, parse);
  if (file.value) {
    into = std::move(*file.value);
  } else if (file.present) {
    keep_invalid_aside(path);
  }
}

// feeds.json goes first; when its replacement fails, state.json is not touched and the error goes
// straight back.
Result<void> write_store(const FeedStore& store) {
  if (auto written = atomic_replace(store.dir / kFeedsFile, write_feeds_config(store.config));
      !written) {
    return written;
  }
  return atomic_replace(store.dir / kStateFile, write_feed_state(store.state));
}

// Builds the key used in the state's entries: folder "news" and stem "a1" give "news/a1". The 1 in
// the reserved size is the slash.
std::string entry_id_of(std::string_view folder, std::string_view stem) {
  std::string id;
  id.reserve(folder.size() + 1 + stem.size());
  id.append(folder);
  id += '/';
  id.append(stem);
  return id;
}

// The slash must follow the id directly, so "news" matches "news/a1" but not "news-eu/a1". The
// size test also keeps the index of the slash in range.
bool is_prefixed_by_feed(std::string_view entry_id, std::string_view feed_id) {
  return entry_id.size() > feed_id.size() && entry_id.substr(0, feed_id.size()) == feed_id &&
         entry_id[feed_id.size()] == '/';
}

std::vector<std::string> list_folder(int folder) {
  std::vector<std::string> names;
  // `closedir` closes the descriptor given to `fdopendir`, so a duplicate is handed over and the
  // caller's folder stays open. `listing` owns the duplicate until `fdopendir` has succeeded,
  // which is why the release comes after the null check.
  UniqueFd listing(::dup(folder));
  if (listing.get() < 0) return names;
  DIR* dir = ::fdopendir(listing.get());
  if (dir == nullptr) return names;
  listing.release();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Staging folders of a write in progress (and any other dot name) are never entries.
    if (is_staging_name(name)) continue;
    struct stat st {};
    // The entry's own type: links are not followed.
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || !is_valid_utf8(name)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  // `readdir` promises no order, and pruning relies on this one: it keeps the names that come
  // first.
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

}  // namespace

// Opens one component at a time, because O_NOFOLLOW covers only the last component of a path:
// "saved/x" is opened as "saved", then as "x" relative to it. The feeds folder itself may be a
// link, and an empty name returns it.
UniqueFd open_feeds_subfolder(const fs::path& dir, std::string_view name) {
  UniqueFd current(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  while (current.get() >= 0 && !name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string component(name.substr(0, slash));
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    // The parent's descriptor is still open while `openat` uses it; a failed open leaves a
    // negative one, which ends the loop.
    current = UniqueFd(::openat(current.get(), component.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

namespace {

// The hidden staging folders that replacements and deletions cut short by a kill left in the
// feeds folder, the feed folders, the saved folder and the site folders.
void remove_abandoned_stagings(const fs::path& dir) {
  UniqueFd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return;
  remove_abandoned_stagings_at(root.get());
  const auto sweep_folders_of = [](int folder) {
    for (const std::string& name : list_folder(folder)) {
      UniqueFd child(
          ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (child.get() >= 0) remove_abandoned_stagings_at(child.get());
    }
  };
  // The feed folders and the saved folder are direct children of the root, so this pass covers
  // them. Site folders lie one level deeper and need the second pass, over the saved folder.
  sweep_folders_of(root.get());
  UniqueFd saved(::openat(root.get(), std::string(kSavedFolder).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (saved.get() >= 0) sweep_folders_of(saved.get());
}

}  // namespace

Result<UniqueFd> open_feeds_folder_for_writing(const fs::path& dir, std::string_view name,
                                               MissingFolders missing) {
  std::error_code ec;
  // The error is not looked at, since the open that follows fails and reports if the folder could
  // not be made.
  fs::create_directories(dir, ec);
  UniqueFd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return fail(os_error(errno));
  auto folder = open_folder_below(root.get(), name, missing);
  if (!folder) return fail("Could not write into the feeds folder: " + folder.error());
  return folder;
}

FeedStore load_feed_store(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  remove_abandoned_stagings(dir);
  FeedStore store;
  store.dir = dir;
  // An unusable file stays where it is and the defaults stand in for it; it is kept aside only
  // when a later change rereads it.
  if (auto file = read_store_file<FeedsConfig>(dir / kFeedsFile, parse_feeds_config); file.value) {
    store.config = std::move(*file.value);
  }
  if (auto file = read_store_file<FeedState>(dir / kStateFile, parse_feed_state); file.value) {
    store.state = std::move(*file.value);
  }
  return store;
}

Result<void> change_feed_store(FeedStore& store, const StoreChange& change) {
  std::error_code ec;
  fs::create_directories(store.dir, ec);
  // Held until the function returns, so it covers the reread, the callback and both writes.
  // Released sooner, it would let another process save in between and have its change overwritten.
  auto lock = ExclusiveFileLock::acquire(store.dir / kStoreLockFile);
  if (!lock) return std::move(lock).take_error();

  // Starting from a copy of memory carries `dir` along and supplies the content for a file that is
  // missing or unusable.
  FeedStore draft = store;
  refresh_from_file(store.dir / kFeedsFile, parse_feeds_config, draft.config);
  refresh_from_file(store.dir / kStateFile, parse_feed_state, draft.state);

  auto changed = change(draft);
  if (!changed) return std::move(changed).take_error();
  // An answer of false skips the writes, yet the draft still becomes memory below, so the store
  // picks up what other processes have saved.
  if (*changed) {
    if (auto written = write_store(draft); !written) return written;
  }
  store = std::move(draft);
  return {};
}

Result<void> add_subscription(FeedStore& store, FeedSubscription subscription) {
  return change_feed_store(store, [&](FeedStore& draft) -> Result<bool> {
    // The search runs over the subscriptions just reread, so an id that another process added in
    // the meantime is found too.
    for (const FeedSubscription& existing : draft.config.feeds) {
      if (existing.id == subscription.id) {
        return fail(fmt::format("Feed '{}' already exists", subscription.id));
      }
    }
    draft.config.feeds.push_back(subscription);
    return true;
  });
}

Result<void> set_feed_defaults(FeedStore& store, FeedDefaults defaults) {
  return change_feed_store(store, [&](FeedStore& draft) -> Result<bool> {
    draft.config.defaults = defaults;
    return true;
  });
}

// Only the number changes here; folders beyond a lowered retention stay until `prune_entries`
// runs.
Result<void> set_feed_retention(FeedStore& store, std::string_view feed_id,
                                std::uint32_t retention) {
  return change_feed_store(store, [&](FeedStore& draft) -> Result<bool> {
    for (FeedSubscription& feed : draft.config.feeds) {
      if (feed.id == feed_id) {
        feed.retention = retention;
        return true;
      }
    }
    return fail(fmt::format("Feed '{}' not found", feed_id));
  });
}

Result<void> remove_feed(FeedStore& store, std::string_view feed_id) {
  if (auto valid = check_feed_id(feed_id); !valid) return valid;
  // A refresh of the feed writes no article while the feed goes.
  std::error_code ec;
  // The lock file lives in the feeds folder, so the folder has to exist before the lock can be
  // taken.
  fs::create_directories(store.dir, ec);
  auto feed_lock = lock_feed(store.dir, feed_id);
  if (!feed_lock) return std::move(feed_lock).take_error();
  auto removed = change_feed_store(store, [&](FeedStore& draft) -> Result<bool> {
    // Matching nothing is no error: an id without a subscription still has its leftover records
    // and folder removed.
    std::erase_if(draft.config.feeds,
                  [&](const FeedSubscription& feed) { return feed.id == feed_id; });
    std::erase_if(draft.state.entries,
                  [&](const auto& entry) { return is_prefixed_by_feed(entry.first, feed_id); });
    UniqueFd feeds_folder(::open(draft.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // With no feeds folder there is nothing to delete, but the records still have to go, so the
    // change counts as made.
    if (feeds_folder.get() < 0) {
      if (errno != ENOENT) return fail(os_error(errno));
      return true;
    }
    // Only a folder (or a link standing for one) is the feed's: the store's own files beside
    // it, whose names a hand-written id could give, stay.
    struct stat st {};
    const std::string name(feed_id);
    if (::fstatat(feeds_folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) {
      // Deleting before the save means a failure leaves the feed listed in the files, so the
      // removal can be asked for again; a folder that is already gone does not stop the second
      // attempt.
      if (auto removed = discard_tree_at(feeds_folder.get(), name); !removed) {
        return std::move(removed).take_error();
      }
    }
    return true;
  });
  // The lock file goes with the feed; one who waited for it finds the feed gone.
  if (removed) unlink_feed_lock(store.dir, feed_id);
  return removed;
}

Result<void> set_entry_read(FeedStore& store, std::string_view entry_id) {
  // Taken before the wait for the lock, so the mark carries the time of the call, not of the save.
  const std::string now = utc_now_text();
  return change_feed_store(store, [&](FeedStore& draft) -> Result<bool> {
    // `try_emplace` leaves an existing record alone, so its star survives; an unknown entry gets a
    // default record first.
    auto [it, added] = draft.state.entries.try_emplace(std::string(entry_id));
    it->second.read = true;
    it->second.read_at = now;
    return true;
  });
}

Result<void> toggle_entry_starred(FeedStore& store, std::string_view entry_id) {
  return change_feed_store(store, [&](FeedStore& draft) -> Result<bool> {
    auto [it, added] = draft.state.entries.try_emplace(std::string(entry_id));
    it->second.starred = !it->second.starred;
    return true;
  });
}

Result<void> mark_all_entries_read(FeedStore& store, std::string_view feed_id) {
  const std::string now = utc_now_text();
  return change_feed_store(store, [&](FeedStore& draft) -> Result<bool> {
    // Told from the subscriptions as the files hold them now (or memory's, when feeds.json
    // cannot be read), so an unknown feed is an error whatever state the store is in.
    if (std::none_of(draft.config.feeds.begin(), draft.config.feeds.end(),
                     [&](const FeedSubscription& feed) { return feed.id == feed_id; })) {
      return fail(fmt::format("Feed '{}' not found", feed_id));
    }
    // Two passes are needed: this one reaches records whose folder is gone, the next one folders
    // that have no record yet.
    for (auto& [id, entry] : draft.state.entries) {
      if (!is_prefixed_by_feed(id, feed_id)) continue;
      entry.read = true;
      if (!entry.read_at) entry.read_at = now;
    }
    for (const std::string& stem : list_entry_dirs(draft, feed_id)) {
      auto [it, added] = draft.state.entries.try_emplace(entry_id_of(feed_id, stem));
      // Records that were already there were handled by the first pass; overwriting them here
      // would lose their star and earlier reading time.
      if (added) it->second = EntryState{true, false, now};
    }
    return true;
  });
}

Result<void> prune_entries(FeedStore& store, std::string_view feed_id, std::uint32_t retention) {
  if (auto valid = check_feed_id(feed_id); !valid) return valid;
  // No more folders than the retention: nothing goes, whatever the flags, and the store's files
  // need not be read again.
  if (list_entry_dirs(store, feed_id).size() <= retention) return {};
  return change_feed_store(store, [&](FeedStore& draft) -> Result<bool> {
    std::vector<std::string> doomed;
    std::uint64_t kept = 0;
    // Listed again because the folders may have changed between the first count and the taking of
    // the lock.
    for (std::string& stem : list_entry_dirs(draft, feed_id)) {
      // Starred entries are passed over before the count, so they use up none of the retention.
      // With a retention of 2 and folders d, c (starred), b, a in listing order, d and b are
      // counted as kept and a, the third counted, is doomed. A retention of 0 dooms every
      // unstarred entry.
      if (entry_flags(draft, entry_id_of(feed_id, stem)).starred) continue;
      if (++kept > retention) doomed.push_back(std::move(stem));
    }
    if (doomed.empty()) return false;
    UniqueFd folder = open_feeds_subfolder(draft.dir, feed_id);
    if (folder.get() < 0) return fail(os_error(errno));
    for (const std::string& stem : doomed) {
      if (auto removed = discard_tree_at(folder.get(), stem); !removed) {
        return std::move(removed).take_error();
      }
      draft.state.entries.erase(entry_id_of(feed_id, stem));
    }
    return true;
  });
}

EntryState entry_flags(const FeedStore& store, std::string_view entry_id) {
  const auto it = store.state.entries.find(entry_id);
  return it == store.state.entries.end() ? EntryState{} : it->second;
}

// Counts folders, not records: a record whose folder is gone adds nothing, and a folder without a
// record is judged by the default flags. A feed with no unread entries has no key, so a missing
// key has to be read as zero.
std::map<std::string, std::uint32_t> count_unread(const FeedStore& store) {
  std::map<std::string, std::uint32_t> counts;
  for (const FeedSubscription& feed : store.config.feeds) {
    std::uint32_t unread = 0;
    for (const std::string& stem : list_entry_dirs(store, feed.id)) {
      if (!entry_flags(store, entry_id_of(feed.id, stem)).read) ++unread;
    }
    if (unread > 0) counts[feed.id] = unread;
  }
  return counts;
}

std::vector<std::string> list_entry_dirs(const FeedStore& store, std::string_view name) {
  // The name is checked before anything is opened, so ".." or "a/b" lists nothing. Callers cannot
  // tell a refused name or a failed open from an empty folder.
  if (!is_entry_folder_name(name)) return {};
  UniqueFd folder = open_feeds_subfolder(store.dir, name);
  if (folder.get() < 0) return {};
  return list_folder(folder.get());
}

}  // namespace doroze
