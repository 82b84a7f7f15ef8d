/*
 * Opens files and folders with every component of the path held to the rule against symbolic
 * links. A file's path is vetted first, then opened by one openat2 call or, where that call is
 * unavailable, by a walk from "/" that holds each folder open until the next one is reached.
 * Either way the resulting descriptor is checked with fstat before the caller receives it. The
 * same walk also serves callers that start from a folder of their own.
 */
#include "support/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "support/files.hpp"

namespace doroze {

namespace {

// Why `component` of `parent` could not be opened as a folder, in words naming `shown`.
std::string refusal(int parent, const std::string& component, std::string_view shown, int err) {
  struct stat st {};
  // ENOTDIR can stand for a link as well as a plain file here, so the entry itself is looked at.
  // The caller's errno arrives as `err` because this call may overwrite it.
  if (::fstatat(parent, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode))
      return fmt::format("{} is a symbolic link (links are never followed)", shown);
    if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", shown);
  }
  return fmt::format("{}: {}", shown, os_error(err));
}

// O_NONBLOCK keeps the open of a FIFO without a writer from hanging, and O_NOCTTY keeps a terminal
// from becoming the controlling one; checked_regular turns both away afterwards.
constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string link_refusal(const std::filesystem::path& path) {
  return fmt::format("{}: a symbolic link is on its path (links are never followed)",
                     path.string());
}

// The kernel's own walk; none where it lacks openat2 (or a sandbox forbids it).
std::optional<Result<UniqueFd>> open_with_openat2(const std::filesystem::path& path) {
  open_how how{};
  how.flags = kReadFlags;
  // O_NOFOLLOW guards the last component only; these flags extend the refusal to the folders above
  // it.
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0) return Result<UniqueFd>(UniqueFd(static_cast<int>(fd)));
  // Only these errors lead to the walk; any other failure is final.
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) return std::nullopt;
  if (errno == ELOOP) return Result<UniqueFd>(fail(link_refusal(path)));
  return Result<UniqueFd>(fail(fmt::format("{}: {}", path.string(), os_error(errno))));
}

Result<UniqueFd> open_by_walking(const std::filesystem::path& path) {
  const std::filesystem::path plain = path.lexically_normal();
  const std::string name = plain.filename().string();
  // "/a/b/" keeps its trailing slash when normalized, so its filename is empty and it is refused
  // here.
  if (name.empty() || name == "..") return fail(fmt::format("{}: not a file", path.string()));
  // For "/a/b/c" this gives "a/b". The leading "/" has to go, since open_folder_below refuses an
  // empty component.
  std::string folders = plain.parent_path().relative_path().string();
  if (folders == "..") folders.clear();  // "/.." is "/"
  const UniqueFd root(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return fail(os_error(errno));
  auto folder = open_folder_below(root.get(), folders, MissingFolders::Refused);
  if (!folder) {
    // Relies on the wording in refusal, so the two must change together.
    if (folder.error().find("symbolic link") != std::string::npos) return fail(link_refusal(path));
    return fail(fmt::format("{}: {}", path.string(), folder.error()));
  }
  UniqueFd fd(::openat(folder->get(), name.c_str(), kReadFlags));
  if (fd) return fd;
  if (errno == ELOOP) return fail(link_refusal(path));
  return fail(fmt::format("{}: {}", path.string(), os_error(errno)));
}

}  // namespace

namespace {

Result<OpenedFile> checked_regular(const std::filesystem::path& path, Result<UniqueFd> fd) {
  if (!fd) return fail(fd.error());
  struct stat st {};
  // Asks the descriptor, not the path, so type and size belong to the file that was opened even if
  // the path has since been replaced.
  if (::fstat(fd->get(), &st) != 0) return fail(os_error(errno));
  if (S_ISDIR(st.st_mode)) return fail(fmt::format("{}: {}", path.string(), os_error(EISDIR)));
  if (!S_ISREG(st.st_mode)) return fail(fmt::format("{}: not a regular file", path.string()));
  return OpenedFile{std::move(*fd), static_cast<std::size_t>(st.st_size)};
}

std::optional<Err> refused_path(const std::filesystem::path& path) {
  if (holds_nul(path.native())) return fail(os_error(EINVAL));
  // The walk starts at "/" while openat2 would start at the working directory, so a relative path
  // could mean two different files.
  if (!path.is_absolute()) return fail(fmt::format("not an absolute path: {}", path.string()));
  return std::nullopt;
}

}  // namespace

Result<OpenedFile> open_regular_file_without_links(const std::filesystem::path& path) {
  if (auto refused = refused_path(path)) return std::move(*refused);
  auto opened = open_with_openat2(path);
  return checked_regular(path, opened ? std::move(*opened) : open_by_walking(path));
}

Result<OpenedFile> open_regular_file_walking_without_links(const std::filesystem::path& path) {
  if (auto refused = refused_path(path)) return std::move(*refused);
  return checked_regular(path, open_by_walking(path));
}

Result<UniqueFd> open_folder_below(int root_fd, std::string_view relative, MissingFolders missing) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  // A descriptor separate from `root_fd`, so an empty `relative` still gives the caller one to
  // own.
  UniqueFd current(::openat(root_fd, ".", kFlags));
  if (current.get() < 0) return fail(os_error(errno));
  std::size_t walked = 0;
  while (walked < relative.size()) {
    const std::size_t slash = relative.find('/', walked);
    const std::size_t end = slash == std::string_view::npos ? relative.size() : slash;
    const std::string component(relative.substr(walked, end - walked));
    const std::string_view shown = relative.substr(0, end);
    // With "a/b" the first round opens "a" and sets `walked` to 2; the second opens "b", shown as
    // "a/b", and sets it to 4, past the end. "a//b" fails on its empty component, but "a/" ends
    // after "a".
    walked = end + 1;
    if (component.empty() || component == "." || component == ".." ||
        component.find('\0') != std::string::npos) {
      return fail(fmt::format("{} is not a plain folder name", shown));
    }
    // EEXIST is accepted whatever stands there; the open below decides whether it is a real
    // folder.
    if (missing == MissingFolders::Made && ::mkdirat(current.get(), component.c_str(), 0777) != 0 &&
        errno != EEXIST) {
      return fail(fmt::format("{}: {}", shown, os_error(errno)));
    }
    UniqueFd next(::openat(current.get(), component.c_str(), kFlags));
    if (next.get() < 0) return fail(refusal(current.get(), component, shown, errno));
    // The parent is let go only now, as both the open and refusal work relative to it.
    current = std::move(next);
  }
  return current;
}

Result<std::vector<std::string>> names_in_folder(int dir_fd) {
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(os_error(errno));
  const auto close_listing = [](DIR* dir) { ::closedir(dir); };
  std::unique_ptr<DIR, decltype(close_listing)> listing(::fdopendir(fd), close_listing);
  if (!listing) {
    const int err = errno;
    ::close(fd);
    return fail(os_error(err));
  }
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared each round so that nothing left by earlier calls is taken for a read error.
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return fail(os_error(errno));
  return names;
}

}  // namespace doroze
