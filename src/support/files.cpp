#include "support/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>

#include "support/huge_pages.hpp"
#include "support/time_text.hpp"
#include "support/unique_fd.hpp"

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

namespace {

// Writes a temporary file beside `path` and renames it over `path`; `mode`, when given, is set
// exactly (whatever the umask), else a new file gets 0644 less the umask.
Result<void> replace_with_temporary(const fs::path& path, std::string_view bytes,
                                    std::optional<mode_t> mode) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const fs::path temp =
      folder / fmt::format(".{}.tmp-{}", path.filename().string(), random_suffix());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return fail(os_error(errno));
  if ((mode && ::fchmod(fd.get(), *mode) != 0) || !write_all(fd.get(), bytes) ||
      ::fsync(fd.get()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(os_error(err));
  }
  if (::close(fd.release()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(os_error(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(os_error(err));
  }
  // Make the rename itself durable.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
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
  return replace_with_temporary(path, bytes, std::nullopt);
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

void keep_invalid_aside(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  std::string stamp = rfc3339_utc(utc_now().seconds);
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  const fs::path aside = path.string() + ".invalid-" + stamp;
  fs::rename(path, aside, ec);
  if (ec) {
    std::cerr << fmt::format("Could not keep unreadable {} aside: {}\n", path.string(),
                             ec.message());
  } else {
    std::cerr << fmt::format("Kept unreadable {} as {}\n", path.string(), aside.string());
  }
}

}  // namespace doroze
