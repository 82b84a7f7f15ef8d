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
#include "support/remove_tree.hpp"
#include "support/staging_names.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

// Deeper old content than this is not carried over (an article folder has two levels).
constexpr int kMaxCarryDepth = 16;

struct ClosedListing {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Listing = std::unique_ptr<DIR, ClosedListing>;

// The entries of the open folder `dir_fd`, read through a descriptor of its own.
Result<Listing> list_folder(int dir_fd) {
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  Listing listing(::fdopendir(fd));
  if (!listing) {
    const int err = errno;
    ::close(fd);
    return fail(os_error(err));
  }
  return listing;
}

// Staging folders of `name` whose writing process no longer runs; errors are left for the next
// attempt.
void remove_dead_stagings(int parent_fd, const std::string& name) {
  auto listing = list_folder(parent_fd);
  if (!listing.ok()) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(listing->get())) {
    if (is_abandoned_staging(entry->d_name, name, kReplacingMarker))
      dead.emplace_back(entry->d_name);
  }
  listing->reset();
  for (const std::string& stale : dead) (void)remove_tree_at(parent_fd, stale);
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
  auto listing = list_folder(from_dir);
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

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Fills the empty staging folder with the old folder's content. Another replacement of the same
// folder may swap it out and delete it meanwhile; the carry then starts again from the folder
// that stands there now, so what it holds is carried whole.
Result<void> carry_over_old_folder(int parent_fd, const std::string& name,
                                   const std::string& staging, UniqueFd& staging_fd) {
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
    staging_fd.reset();
    if (auto removed = remove_tree_at(parent_fd, staging); !removed) return removed;
    if (::mkdirat(parent_fd, staging.c_str(), 0777) != 0) return fail(os_error(errno));
    staging_fd = UniqueFd(
        ::openat(parent_fd, staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (staging_fd.get() < 0) return fail(os_error(errno));
  }
}

// Flushes the files and folders inside `dir_fd` to disk, each folder after what it holds, so that
// every entry made in the staging tree is durable before the swap; the folder itself is the
// caller's to flush. The files' writing began when they were written (write_staged_file_at), so
// their flushes mostly wait for writes already under way.
Result<void> flush_tree_within(int dir_fd, int depth) {
  auto listing = list_folder(dir_fd);
  if (!listing.ok()) return std::move(listing).take_error();
  std::vector<std::string> folders;
  std::vector<std::string> files;
  while (const dirent* entry = ::readdir(listing->get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) folders.emplace_back(name);
    if (S_ISREG(st.st_mode)) files.emplace_back(name);
  }
  listing->reset();
  for (const std::string& name : files) {
    UniqueFd file(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0 || ::fsync(file.get()) != 0) return fail(os_error(errno));
  }
  for (const std::string& name : folders) {
    UniqueFd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) return fail(os_error(errno));
    if (depth < kMaxCarryDepth) {
      if (auto flushed = flush_tree_within(sub.get(), depth + 1); !flushed.ok()) return flushed;
    }
    if (::fsync(sub.get()) != 0) return fail(os_error(errno));
  }
  return {};
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

Result<FolderReplacement> FolderReplacement::begin_at(int parent_fd, std::string_view name,
                                                      OldContent old) {
  if (!is_plain_name(name)) return fail(fmt::format("Not a folder name: {}", name));
  FolderReplacement replacement;
  replacement.parent_ = UniqueFd(::fcntl(parent_fd, F_DUPFD_CLOEXEC, 0));
  if (replacement.parent_.get() < 0) return fail(os_error(errno));
  replacement.name_ = std::string(name);
  const int parent = replacement.parent_.get();
  remove_dead_stagings(parent, replacement.name_);

  for (int attempt = 0;; ++attempt) {
    replacement.staging_name_ = staging_name_for(name, kReplacingMarker);
    if (::mkdirat(parent, replacement.staging_name_.c_str(), 0777) == 0) break;
    if (errno != EEXIST || attempt == 8) return fail(os_error(errno));
  }
  replacement.staging_fd_ = UniqueFd(::openat(parent, replacement.staging_name_.c_str(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (replacement.staging_fd_.get() < 0) return fail(os_error(errno));

  if (old == OldContent::Kept) {
    if (auto carried = carry_over_old_folder(parent, replacement.name_, replacement.staging_name_,
                                             replacement.staging_fd_);
        !carried.ok())
      return std::move(carried).take_error();
  }
  return replacement;
}

Result<FolderReplacement> FolderReplacement::begin(const fs::path& target, OldContent old) {
  const fs::path name = target.filename();
  if (target.native().find('\0') != std::string::npos || !is_plain_name(name.native()))
    return fail(fmt::format("Not a folder name: {}", target.string()));
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fail(os_error(error.value()));
  UniqueFd parent_fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent_fd.get() < 0) return fail(os_error(errno));
  auto replacement = begin_at(parent_fd.get(), name.native(), old);
  if (replacement) replacement->parent_path_ = parent;
  return replacement;
}

FolderReplacement::FolderReplacement(FolderReplacement&& other) noexcept
    : parent_(std::move(other.parent_)),
      name_(std::move(other.name_)),
      staging_name_(std::move(other.staging_name_)),
      staging_fd_(std::move(other.staging_fd_)),
      parent_path_(std::move(other.parent_path_)),
      flushed_(other.flushed_),
      committed_(std::exchange(other.committed_, true)) {}

FolderReplacement::~FolderReplacement() {
  staging_fd_.reset();
  if (!committed_ && parent_.get() >= 0 && !staging_name_.empty())
    (void)remove_tree_at(parent_.get(), staging_name_);
}

Result<void> FolderReplacement::flush() {
  if (auto flushed = flush_tree_within(staging_fd_.get(), 0); !flushed.ok()) return flushed;
  if (::fsync(staging_fd_.get()) != 0) return fail(os_error(errno));
  flushed_ = true;
  return {};
}

Result<void> FolderReplacement::swap_in() {
  const int parent_fd = parent_.get();
  const char* name = name_.c_str();
  const char* staging = staging_name_.c_str();
  if (!flushed_) {
    if (auto flushed = flush(); !flushed.ok()) return flushed;
  }
  // Into an empty place; else swapped with what stands there, which then goes.
  if (::renameat2(parent_fd, staging, parent_fd, name, RENAME_NOREPLACE) != 0) {
    if (errno != EEXIST) return fail(os_error(errno));
    if (::renameat2(parent_fd, staging, parent_fd, name, RENAME_EXCHANGE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return fail(os_error(errno));
      // A file system without the exchange: the old content steps aside first, under a staging
      // name, so a crash between the two renames leaves it for the next replacement to remove.
      const std::string aside = staging_name_for(name_, kReplacingMarker);
      if (::renameat(parent_fd, name, parent_fd, aside.c_str()) != 0) return fail(os_error(errno));
      if (::renameat(parent_fd, staging, parent_fd, name) != 0) {
        const int err = errno;
        (void)::renameat(parent_fd, aside.c_str(), parent_fd, name);
        return fail(os_error(err));
      }
      committed_ = true;
      (void)remove_tree_at(parent_fd, aside);
      return {};
    }
    // The old content now stands at the staging name.
    committed_ = true;
    (void)remove_tree_at(parent_fd, staging_name_);
    return {};
  }
  committed_ = true;
  return {};
}

void FolderReplacement::sync_parent() { ::fsync(parent_.get()); }

Result<void> FolderReplacement::commit() {
  if (auto swapped = swap_in(); !swapped.ok()) return swapped;
  sync_parent();
  return {};
}

bool is_staging_name(std::string_view name) { return name.starts_with('.'); }

Result<void> write_staged_file_at(int folder_fd, std::string_view name, std::string_view bytes) {
  if (!is_plain_name(name)) return fail(os_error(EINVAL));
  const std::string file(name);
  if (::unlinkat(folder_fd, file.c_str(), 0) != 0 && errno != ENOENT) return fail(os_error(errno));
  UniqueFd fd(::openat(folder_fd, file.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return fail(os_error(errno));
  if (!write_all(fd.get(), bytes) ||
      ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE) != 0) {
    const int err = errno;
    ::unlinkat(folder_fd, file.c_str(), 0);
    return fail(os_error(err));
  }
  return {};
}

}  // namespace doroze
