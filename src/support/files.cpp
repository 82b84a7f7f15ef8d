#include "support/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>
#include <vector>

#include "support/ascii.hpp"
#include "support/huge_pages.hpp"
#include "support/time_text.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

std::string random_suffix() {
  std::random_device rd;
  return fmt::format("{:08x}", rd());
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::string os_error(int errnum) {
  return fmt::format("{} (os error {})", std::strerror(errnum), errnum);
}

Result<OpenedFile> open_regular_file(const fs::path& path) {
  if (holds_nul(path.native())) return fail(os_error(EINVAL));
  // O_NONBLOCK so that opening a FIFO never waits for a writer; the type is checked on the
  // opened descriptor so a swap between check and open cannot matter.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail(os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(os_error(errno));
  if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  return OpenedFile{std::move(fd), static_cast<std::size_t>(st.st_size)};
}

std::optional<std::string> read_small_text_at(int dir_fd, std::string_view name, std::size_t most) {
  UniqueFd file(
      ::openat(dir_fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if (static_cast<std::size_t>(st.st_size) > most) return {};
  auto text = read_up_to(file.get(), static_cast<std::size_t>(st.st_size));
  if (!text || !is_valid_utf8(*text)) return {};
  return std::move(*text);
}

Result<std::string> read_up_to(int fd, std::size_t size) {
  std::string data;
  data.reserve(size);
  prefer_huge_pages(data);
  data.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  data.resize(done);
  return data;
}

Result<std::string> read_regular_file(const fs::path& path) {
  auto file = open_regular_file(path);
  if (!file) return fail(file.error());
  return read_up_to(file->fd.get(), file->size);
}

Result<void> read_in_pieces(int fd, std::size_t size, std::span<char> buffer,
                            const std::function<bool(std::string_view)>& take) {
  std::size_t done = 0;
  while (done < size) {
    const std::size_t want = std::min(buffer.size(), size - done);
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  return {};
}

namespace {

// The program's own temporary files: ".<name>.tmp-<8 hex digits>", beside the file they replace.
std::string temporary_prefix(std::string_view name) { return fmt::format(".{}.tmp-", name); }

bool is_temporary_of(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix) || entry.size() != prefix.size() + 8) return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); });
}

// Removes what saves of `name` that were killed left behind. A save holds a lock on its
// temporary file while it writes it, so one that is under way is never taken for stale.
void remove_stale_temporaries(int dir_fd, std::string_view name) {
  const int listing_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  const std::string prefix = temporary_prefix(name);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    if (!is_temporary_of(entry->d_name, prefix)) continue;
    UniqueFd file(::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) stale.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& entry : stale) ::unlinkat(dir_fd, entry.c_str(), 0);
}

// Whether `name` in `dir_fd` is a plain file (no link, no second name) holding exactly `bytes`.
// Such a file needs no replacement: it was flushed when it was written, and what a replacement
// would leave there is the same.
bool holds_exactly(int dir_fd, std::string_view name, std::string_view bytes) {
  UniqueFd fd(::openat(dir_fd, std::string(name).c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      static_cast<std::uint64_t>(st.st_size) != bytes.size()) {
    return false;
  }
  char buffer[1 << 16];
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::memcmp(buffer, bytes.data() + done, static_cast<std::size_t>(n)) != 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a temporary file in the folder `dir_fd` and renames it over `name`; `mode`, when
// given, is set exactly (whatever the umask), else a new file gets 0644 less the umask.
Result<void> replace_with_temporary_at(int dir_fd, std::string_view name, std::string_view bytes,
                                       std::optional<mode_t> mode) {
  remove_stale_temporaries(dir_fd, name);
  const std::string temp = temporary_prefix(name) + random_suffix();
  UniqueFd fd(
      ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return fail(os_error(errno));
  const auto failed = [&](int err) {
    ::unlinkat(dir_fd, temp.c_str(), 0);
    return fail(os_error(err));
  };
  if (::flock(fd.get(), LOCK_EX) != 0 || (mode && ::fchmod(fd.get(), *mode) != 0) ||
      !write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) {
    return failed(errno);
  }
  if (::renameat(dir_fd, temp.c_str(), dir_fd, std::string(name).c_str()) != 0) {
    return failed(errno);
  }
  // Make the rename itself durable; the file's lock goes with its descriptor.
  ::fsync(dir_fd);
  return {};
}

Result<void> replace_with_temporary(const fs::path& path, std::string_view bytes,
                                    std::optional<mode_t> mode) {
  if (holds_nul(path.native())) return fail(os_error(EINVAL));
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(os_error(errno));
  return replace_with_temporary_at(dir.get(), path.filename().native(), bytes, mode);
}

// The file a path names once every symbolic link on its last component is followed (a link's
// relative target counts from the link's folder); the path itself when it is no link, also
// when nothing exists there yet.
Result<fs::path> follow_links(fs::path path) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return path;
      return fail(os_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return fail(os_error(ec.value()));
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return fail(os_error(ELOOP));
}

}  // namespace

Result<void> atomic_replace(const fs::path& path, std::string_view bytes) {
  if (holds_nul(path.native())) return fail(os_error(EINVAL));
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(os_error(errno));
  return atomic_replace_at(dir.get(), path.filename().native(), bytes);
}

Result<void> atomic_replace_at(int dir_fd, std::string_view name, std::string_view bytes) {
  // A save that changes nothing costs a read instead of two flushes to disk.
  if (holds_exactly(dir_fd, name, bytes)) return {};
  return replace_with_temporary_at(dir_fd, name, bytes, std::nullopt);
}

bool is_temporary_file_name(std::string_view name) {
  // ".<name>.tmp-" and eight hex digits, <name> not empty.
  const std::size_t tmp = name.rfind(".tmp-");
  return name.size() > 1 && name.front() == '.' && tmp != std::string_view::npos && tmp > 1 &&
         is_temporary_of(name, name.substr(0, tmp + 5));
}

Result<FileLock> lock_beside(const fs::path& path) {
  const fs::path lock_path = path.string() + ".lock";
  UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) return fail(os_error(errno));
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(os_error(errno));
  }
  return FileLock(std::move(fd));
}

Result<void> replace_chosen_file(const fs::path& path, std::string_view bytes) {
  auto target = follow_links(path);
  if (!target) return fail(target.error());
  std::optional<mode_t> mode;
  if (struct stat st{}; ::stat(target->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  }
  return replace_with_temporary(*target, bytes, mode);
}

void keep_invalid_aside_at(int dir_fd, std::string_view name, std::string_view shown_path) {
  struct stat st {};
  if (::fstatat(dir_fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  std::string stamp = rfc3339_utc(utc_now().seconds);
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  const std::string aside = fmt::format("{}.invalid-{}", name, stamp);
  if (::renameat(dir_fd, std::string(name).c_str(), dir_fd, aside.c_str()) != 0) {
    std::cerr << fmt::format("Could not keep unreadable {} aside: {}\n", shown_path,
                             std::strerror(errno));
  } else {
    std::cerr << fmt::format("Kept unreadable {} as {}.invalid-{}\n", shown_path, shown_path,
                             stamp);
  }
}

void keep_invalid_aside(const fs::path& path) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return;
  keep_invalid_aside_at(dir.get(), path.filename().native(), path.string());
}

namespace {

// Links the written, still nameless content under `path`; EEXIST when the name is taken.
int publish_unnamed(int fd, const std::filesystem::path& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

}  // namespace

Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // Cheap early answer for the usual case: the file is there already.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) return false;

  // Preferred: an unnamed file in the folder, linked under its name once complete.
  UniqueFd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
  if (unnamed) {
    if (!write_all(unnamed.get(), bytes)) return fail(os_error(errno));
    const int err = publish_unnamed(unnamed.get(), path);
    if (err == 0) return true;
    if (err == EEXIST) return false;
    if (err != ENOENT && err != EXDEV && err != EPERM) return fail(os_error(err));
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return fail(os_error(errno));
  }

  // Without unnamed files: a uniquely named temporary file, hard-linked under the name.
  std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  UniqueFd temp(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!temp) return fail(os_error(errno));
  ::fchmod(temp.get(), 0644);
  const bool written = write_all(temp.get(), bytes);
  const int write_err = errno;
  const int link_err = written && ::link(pattern.c_str(), path.c_str()) != 0 ? errno : 0;
  ::unlink(pattern.c_str());
  if (!written) return fail(os_error(write_err));
  if (link_err == EEXIST) return false;
  if (link_err != 0) return fail(os_error(link_err));
  return true;
}

}  // namespace doroze
