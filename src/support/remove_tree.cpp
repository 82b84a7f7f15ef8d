/*
 * Deletes folder trees with an explicit stack instead of recursion. Entering a folder unlinks what
 * is not a folder and queues the sub-folders; the walk goes down into one queued folder at a time
 * and, when none is left, climbs through ".." and removes the emptied folder by its name from
 * above. The device and inode noted on the way down must match on the way up. Discarding renames
 * the entry first and then runs the same walk, which the sweep for abandoned names uses too.
 */
#include "support/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/staging_names.hpp"
#include "support/unique_fd.hpp"

namespace doroze {
namespace {

// One folder on the way from the top to the one now open; device and inode let the climb recognise
// it without keeping it open.
struct Level {
  std::string name;  // in the folder above
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> folders;  // sub-folders still to remove
};

// Fails when a symbolic link has taken the folder's place since it was examined, so the walk
// cannot be led elsewhere.
UniqueFd open_folder_at(int parent, const char* name) {
  return UniqueFd(
      ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

// Removes every entry of the open folder that is no folder and lists the folders in `level`.
Result<void> clear_files(int folder, Level& level) {
  // closedir also closes the descriptor under its DIR, so the listing gets a duplicate and the
  // caller keeps `folder`. Both share one read position, hence the rewind.
  UniqueFd listing(::dup(folder));
  if (listing.get() < 0) return fail(os_error(errno));
  DIR* dir = ::fdopendir(listing.get());
  if (dir == nullptr) return fail(os_error(errno));
  listing.release();
  struct Closer {
    DIR* dir;
    ~Closer() { ::closedir(dir); }
  } closer{dir};
  ::rewinddir(dir);
  while (true) {
    // readdir returns null at the end and on failure alike; errno cleared beforehand tells them
    // apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return fail(os_error(errno));
      return {};
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return fail(os_error(errno));
    }
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != level.dev) return fail(os_error(EXDEV));  // a mount point
      level.folders.emplace_back(name);
    } else if (::unlinkat(folder, entry->d_name, 0) != 0 && errno != ENOENT) {
      return fail(os_error(errno));
    }
  }
}

}  // namespace

Result<void> remove_tree_at(int parent_fd, std::string_view name_view) {
  const std::string name(name_view);
  struct stat top {};
  if (::fstatat(parent_fd, name.c_str(), &top, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return fail(os_error(errno));
  }
  if (!S_ISDIR(top.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return fail(os_error(errno));
    }
    return {};
  }

  UniqueFd current = open_folder_at(parent_fd, name.c_str());
  if (current.get() < 0) return fail(os_error(errno));
  std::vector<Level> path;
  {
    struct stat st {};
    // Identity comes from the open descriptor, not from `top`, since the name may have come to
    // mean another folder between the two calls.
    if (::fstat(current.get(), &st) != 0) return fail(os_error(errno));
    path.push_back({name, st.st_dev, st.st_ino, {}});
  }
  if (auto cleared = clear_files(current.get(), path.back()); !cleared) return cleared;

  while (true) {
    Level& level = path.back();
    if (!level.folders.empty()) {
      // Down into the next sub-folder.
      std::string child = std::move(level.folders.back());
      level.folders.pop_back();
      UniqueFd next = open_folder_at(current.get(), child.c_str());
      if (next.get() < 0) {
        if (errno == ENOENT) continue;
        return fail(os_error(errno));
      }
      struct stat st {};
      if (::fstat(next.get(), &st) != 0) return fail(os_error(errno));
      if (st.st_dev != path.front().dev) return fail(os_error(EXDEV));
      path.push_back({std::move(child), st.st_dev, st.st_ino, {}});
      current = std::move(next);
      if (auto cleared = clear_files(current.get(), path.back()); !cleared) return cleared;
      continue;
    }
    // This folder is empty: climb to the one above and remove it there.
    const std::string done = std::move(level.name);
    path.pop_back();
    if (path.empty()) {
      current.reset();
      if (::unlinkat(parent_fd, done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return fail(os_error(errno));
      }
      return {};
    }
    UniqueFd up = open_folder_at(current.get(), "..");
    if (up.get() < 0) return fail(os_error(errno));
    struct stat st {};
    if (::fstat(up.get(), &st) != 0) return fail(os_error(errno));
    // In a/b/c, leaving c must land in the b recorded on the way down. Had c been moved, ".."
    // would open another folder, and an unrelated "c" there could be removed.
    if (st.st_dev != path.back().dev || st.st_ino != path.back().ino) {
      return fail("the folder was moved while it was being deleted");
    }
    current = std::move(up);
    if (::unlinkat(current.get(), done.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      return fail(os_error(errno));
    }
  }
}

Result<void> discard_tree_at(int parent_fd, std::string_view name_view) {
  const std::string name(name_view);
  const std::string aside = staging_name_for(name, kDeletingMarker);
  if (::renameat(parent_fd, name.c_str(), parent_fd, aside.c_str()) != 0) {
    if (errno == ENOENT) return {};
    return fail(os_error(errno));
  }
  ::fsync(parent_fd);  // the entry is gone for good, whatever happens to the rest
  return remove_tree_at(parent_fd, aside);
}

void remove_abandoned_stagings_at(int parent_fd) {
  // Opening "." anew gives the listing its own read position, apart from that of `parent_fd`.
  UniqueFd listing(::openat(parent_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.get() < 0) return;
  DIR* dir = ::fdopendir(listing.get());
  if (dir == nullptr) return;
  listing.release();
  // Names are collected first and removed once the listing is closed, so the folder does not
  // change while it is read.
  std::vector<std::string> abandoned;
  while (const dirent* entry = ::readdir(dir)) {
    if (is_abandoned_staging(entry->d_name)) abandoned.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : abandoned) (void)remove_tree_at(parent_fd, name);
}

}  // namespace doroze
