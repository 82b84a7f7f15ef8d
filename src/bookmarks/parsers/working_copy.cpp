#include "bookmarks/parsers/working_copy.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/unique_fd.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLockName = "doroze_firefox_bookmarks.lock";
constexpr std::array<std::string_view, 3> kSideSuffixes = {"-wal", "-shm", "-journal"};

std::string copy_name(std::string_view suffix) {
  return std::string(kFirefoxCopyName) + std::string(suffix);
}

// Opens the private folder, creating it 0700, and checks that it is a real folder of ours that
// nobody else can enter.
Result<UniqueFd> open_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error(errno));
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP || errno == ENOTDIR) {
      return fail(fmt::format("{} is not a private folder", folder.native()));
    }
    return fail(os_error(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(os_error(errno));
  if (info.st_uid != ::geteuid()) {
    return fail(fmt::format("{} belongs to another user", folder.native()));
  }
  if ((info.st_mode & 0077) != 0 && ::fchmod(fd.get(), 0700) != 0) return fail(os_error(errno));
  return fd;
}

enum class Slot { Empty, RegularFile, Other };

Slot slot_at(int folder, const std::string& name) {
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Slot::Empty;
  return S_ISREG(info.st_mode) ? Slot::RegularFile : Slot::Other;
}

// Clears a name for a new file: an earlier copy goes, anything that is not a plain file (a
// planted link, say) is left alone and refused.
Result<void> clear_slot(int folder, const std::string& name) {
  switch (slot_at(folder, name)) {
    case Slot::Empty:
      return {};
    case Slot::Other:
      return fail(fmt::format("{} is in the way and is not a regular file", name));
    case Slot::RegularFile:
      if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        return fail(os_error(errno));
      }
      return {};
  }
  return {};
}

// Copies an opened regular file to a new 0600 file `name` in the folder, never through a link;
// the bytes copied.
Result<std::uint64_t> copy_into(int source, int folder, const std::string& name) {
  UniqueFd target(::openat(folder, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                           0600));
  if (target.get() < 0) return fail(os_error(errno));
  std::vector<char> buffer(std::size_t{1} << 18);
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t n = ::read(source, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    if (!write_all(target.get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      return fail(os_error(errno));
    }
    copied += static_cast<std::uint64_t>(n);
  }
  if (::close(target.release()) != 0) return fail(os_error(errno));
  return copied;
}

// Opens a source file for copying; it must be a regular file (a FIFO would block forever).
Result<UniqueFd> open_source(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail(os_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(os_error(errno));
  if (S_ISDIR(info.st_mode)) return fail(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail("not a regular file");
  // Reads should block normally from here on.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

fs::path private_work_folder(const fs::path& temp_root) {
  return temp_root / fmt::format("doroze-{}", ::geteuid());
}

WorkingCopy::WorkingCopy(int folder_fd, int lock_fd, fs::path path)
    : folder_fd_(folder_fd), lock_fd_(lock_fd), path_(std::move(path)) {}

WorkingCopy::~WorkingCopy() {
  if (folder_fd_) remove_files();
}

void WorkingCopy::remove_files() const {
  // Only plain files go: whatever else sits at one of the names was not made here.
  const auto remove = [this](const std::string& name) {
    if (slot_at(folder_fd_.get(), name) == Slot::RegularFile) {
      ::unlinkat(folder_fd_.get(), name.c_str(), 0);
    }
  };
  remove(copy_name(""));
  for (const std::string_view suffix : kSideSuffixes) remove(copy_name(suffix));
}

Result<WorkingCopy> WorkingCopy::make(const fs::path& source, const fs::path& temp_root) {
  const fs::path folder_path = private_work_folder(temp_root);
  auto folder = open_private_folder(folder_path);
  if (!folder) return std::move(folder).take_error();

  UniqueFd lock(::openat(folder->get(), std::string(kLockName).c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (lock.get() < 0) return fail(os_error(errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(os_error(errno));
  }
  // From here the destructor cleans up whatever happens.
  WorkingCopy copy(folder->release(), lock.release(), folder_path / kFirefoxCopyName);

  for (const std::string_view suffix :
       {std::string_view(), kSideSuffixes[0], kSideSuffixes[1], kSideSuffixes[2]}) {
    if (auto cleared = clear_slot(copy.folder_fd_.get(), copy_name(suffix)); !cleared) {
      return std::move(cleared).take_error();
    }
  }

  auto database = open_source(source);
  if (!database) return std::move(database).take_error();
  auto copied = copy_into(database->get(), copy.folder_fd_.get(), copy_name(""));
  if (!copied) return std::move(copied).take_error();
  copy.bytes_ = *copied;
  // Recent changes may live only in the write-ahead log; without it they would be missed.
  fs::path log = source;
  log += "-wal";
  if (auto wal = open_source(log)) {
    auto log_copied = copy_into(wal->get(), copy.folder_fd_.get(), copy_name("-wal"));
    if (!log_copied) return std::move(log_copied).take_error();
    copy.bytes_ += *log_copied;
  }
  return copy;
}

}  // namespace doroze
