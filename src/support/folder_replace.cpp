#include "support/folder_replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/files.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStagingMarker = ".partial-";
// Deeper old content than this is not carried over (an article folder has two levels).
constexpr int kMaxCarryDepth = 16;

std::string staging_prefix(const std::string& name) {
  return "." + name + std::string(kStagingMarker);
}

std::string staging_name(const std::string& name) {
  std::random_device random;
  return fmt::format("{}{}-{:08x}{:08x}", staging_prefix(name), ::getpid(), random(), random());
}

// Removes what `path` names without following links; errors are left for the next attempt.
void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// A listing of the open folder `dir_fd`, through a descriptor of its own, closed with it.
struct ListingCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Listing = std::unique_ptr<DIR, ListingCloser>;

Result<Listing> open_listing(int dir_fd) {
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return fail(os_error(err));
  }
  return Listing(dir);
}

// Staging folders of `name` whose writing process no longer runs.
void remove_dead_stagings(const fs::path& parent, int parent_fd, const std::string& name) {
  const std::string prefix = staging_prefix(name);
  auto listing = open_listing(parent_fd);
  if (!listing.ok()) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(listing->get())) {
    const std::string_view entry_name = entry->d_name;
    if (!entry_name.starts_with(prefix)) continue;
    const std::string_view rest = entry_name.substr(prefix.size());
    long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc() || end == rest.data() || pid <= 0) continue;
    if (pid == ::getpid()) continue;  // another replacement of this process may be running
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) dead.emplace_back(entry_name);
  }
  listing->reset();
  for (const std::string& stale : dead) remove_tree(parent / stale);
}

Result<void> copy_file_at(int from_dir, const char* name, int to_dir) {
  UniqueFd in(::openat(from_dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) return fail(os_error(errno));
  UniqueFd out(::openat(to_dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.get() < 0) return fail(os_error(errno));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    if (!write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(n))))
      return fail(os_error(errno));
  }
  if (::fsync(out.get()) != 0) return fail(os_error(errno));
  return {};
}

// Gives `to_dir` the regular files and folders of `from_dir`: files as hard links (copied where
// the file system refuses a link), folders made anew; links and special files are skipped. An
// entry that disappears meanwhile (another replacement deleting the old folder) is skipped and
// sets `vanished`, so the caller carries the folder over again from what now stands there.
Result<void> carry_over(int from_dir, int to_dir, int depth, bool& vanished) {
  auto listing = open_listing(from_dir);
  if (!listing.ok()) return std::move(listing).take_error();
  Result<void> result;
  while (result.ok()) {
    errno = 0;
    const dirent* entry = ::readdir(listing->get());
    if (entry == nullptr) {
      if (errno != 0) result = fail(os_error(errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(from_dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT)
        vanished = true;
      else
        result = fail(os_error(errno));
    } else if (S_ISREG(st.st_mode)) {
      if (::linkat(from_dir, entry->d_name, to_dir, entry->d_name, 0) != 0) {
        if (errno == ENOENT) {
          vanished = true;
        } else if (errno == ENOSPC || errno == EDQUOT) {
          result = fail(os_error(errno));
        } else {
          result = copy_file_at(from_dir, entry->d_name, to_dir);
        }
      }
    } else if (S_ISDIR(st.st_mode) && depth < kMaxCarryDepth) {
      if (::mkdirat(to_dir, entry->d_name, 0777) != 0) {
        result = fail(os_error(errno));
        continue;
      }
      UniqueFd from_sub(
          ::openat(from_dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (from_sub.get() < 0 && errno == ENOENT) {
        vanished = true;
        continue;
      }
      UniqueFd to_sub(
          ::openat(to_dir, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (from_sub.get() < 0 || to_sub.get() < 0) {
        result = fail(os_error(errno));
      } else {
        result = carry_over(from_sub.get(), to_sub.get(), depth + 1, vanished);
      }
    }
  }
  return result;
}

// Flushes the entries of a folder and of every folder inside it (links not followed), so that
// the files written into a staging folder without a flush of their folder each are all found
// there after a crash.
Result<void> sync_folders(int dir_fd, int depth) {
  std::vector<std::string> folders;
  {
    auto listing = open_listing(dir_fd);
    if (!listing.ok()) return std::move(listing).take_error();
    while (const dirent* entry = ::readdir(listing->get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        folders.emplace_back(name);
    }
  }
  if (depth < kMaxCarryDepth) {
    for (const std::string& name : folders) {
      UniqueFd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() < 0) return fail(os_error(errno));
      if (auto synced = sync_folders(sub.get(), depth + 1); !synced.ok()) return synced;
    }
  }
  if (::fsync(dir_fd) != 0) return fail(os_error(errno));
  return {};
}

bool holds_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Fills the empty staging folder with the old folder's content. Another replacement of the same
// folder may swap it out and delete it meanwhile; the carry then starts again from the folder
// that stands there now, so what it holds is carried whole.
Result<void> carry_over_old_folder(int parent_fd, const std::string& name,
                                   const fs::path& staging_path) {
  const std::string staging = staging_path.filename().string();
  constexpr int kAttempts = 16;
  for (int attempt = 0;; ++attempt) {
    UniqueFd old_fd(
        ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (old_fd.get() < 0) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return {};
      return fail(os_error(errno));
    }
    struct stat old_st {};
    if (::fstat(old_fd.get(), &old_st) != 0) return fail(os_error(errno));
    UniqueFd staging_fd(
        ::openat(parent_fd, staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging_fd.get() < 0) return fail(os_error(errno));
    bool vanished = false;
    if (auto carried = carry_over(old_fd.get(), staging_fd.get(), 0, vanished); !carried.ok())
      return carried;
    struct stat now_st {};
    const bool still_there =
        ::fstatat(parent_fd, name.c_str(), &now_st, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_inode(old_st, now_st);
    if (!vanished && still_there) return {};
    if (attempt + 1 == kAttempts) return fail(os_error(EAGAIN));
    // Start again from an empty staging folder.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(staging_path, ignored))
      fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace

Result<FolderReplacement> FolderReplacement::begin(const fs::path& target, OldContent old) {
  const fs::path name = target.filename();
  if (holds_nul(target) || name.empty() || name == "." || name == "..")
    return fail(fmt::format("Not a folder name: {}", target.string()));
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fail(os_error(error.value()));

  FolderReplacement replacement;
  replacement.parent_ = UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (replacement.parent_.get() < 0) return fail(os_error(errno));
  const int parent_fd = replacement.parent_.get();
  remove_dead_stagings(parent, parent_fd, name.string());

  std::string staging;
  for (int attempt = 0;; ++attempt) {
    staging = staging_name(name.string());
    if (::mkdirat(parent_fd, staging.c_str(), 0777) == 0) break;
    if (errno != EEXIST || attempt == 8) return fail(os_error(errno));
  }
  replacement.target_ = target;
  replacement.parent_path_ = parent;
  replacement.staging_ = parent / staging;

  if (old == OldContent::Kept) {
    if (auto carried = carry_over_old_folder(parent_fd, name.string(), replacement.staging_);
        !carried.ok())
      return std::move(carried).take_error();
  }
  return replacement;
}

FolderReplacement::FolderReplacement(FolderReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      parent_path_(std::move(other.parent_path_)),
      staging_(std::move(other.staging_)),
      parent_(std::move(other.parent_)),
      committed_(std::exchange(other.committed_, true)) {}

FolderReplacement::~FolderReplacement() {
  if (!committed_ && !staging_.empty()) remove_tree(staging_);
}

Result<void> FolderReplacement::commit() {
  const int parent_fd = parent_.get();
  const std::string name = target_.filename().string();
  const std::string staging = staging_.filename().string();
  {
    UniqueFd staging_fd(
        ::openat(parent_fd, staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging_fd.get() < 0) return fail(os_error(errno));
    if (auto synced = sync_folders(staging_fd.get(), 0); !synced.ok()) return synced;
  }
  // Into an empty place; else swapped with what stands there, which then goes.
  if (::renameat2(parent_fd, staging.c_str(), parent_fd, name.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EEXIST) return fail(os_error(errno));
    if (::renameat2(parent_fd, staging.c_str(), parent_fd, name.c_str(), RENAME_EXCHANGE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return fail(os_error(errno));
      // A file system without the exchange: the old content steps aside first, under a staging
      // name, so a crash between the two renames leaves it for the next replacement to remove.
      const std::string aside = staging_name(name);
      if (::renameat(parent_fd, name.c_str(), parent_fd, aside.c_str()) != 0)
        return fail(os_error(errno));
      if (::renameat(parent_fd, staging.c_str(), parent_fd, name.c_str()) != 0) {
        const int err = errno;
        (void)::renameat(parent_fd, aside.c_str(), parent_fd, name.c_str());
        return fail(os_error(err));
      }
      committed_ = true;
      remove_tree(parent_path_ / aside);
      ::fsync(parent_fd);
      return {};
    }
    // The old content now stands at the staging name.
    committed_ = true;
    remove_tree(staging_);
    ::fsync(parent_fd);
    return {};
  }
  committed_ = true;
  ::fsync(parent_fd);
  return {};
}

bool is_staging_name(std::string_view name) { return name.starts_with('.'); }

}  // namespace doroze
