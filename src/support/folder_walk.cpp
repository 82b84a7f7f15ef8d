#include "support/folder_walk.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "support/files.hpp"

namespace doroze {

namespace {

// Why `component` of `parent` could not be opened as a folder, in words naming `shown`.
std::string refusal(int parent, const std::string& component, std::string_view shown, int err) {
  struct stat st {};
  if (::fstatat(parent, component.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode))
      return fmt::format("{} is a symbolic link (links are never followed)", shown);
    if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", shown);
  }
  return fmt::format("{}: {}", shown, os_error(err));
}

}  // namespace

Result<UniqueFd> open_folder_below(int root_fd, std::string_view relative, MissingFolders missing) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd current(::openat(root_fd, ".", kFlags));
  if (current.get() < 0) return fail(os_error(errno));
  std::size_t walked = 0;
  while (walked < relative.size()) {
    const std::size_t slash = relative.find('/', walked);
    const std::size_t end = slash == std::string_view::npos ? relative.size() : slash;
    const std::string component(relative.substr(walked, end - walked));
    const std::string_view shown = relative.substr(0, end);
    walked = end + 1;
    if (component.empty() || component == "." || component == ".." ||
        component.find('\0') != std::string::npos) {
      return fail(fmt::format("{} is not a plain folder name", shown));
    }
    if (missing == MissingFolders::Made && ::mkdirat(current.get(), component.c_str(), 0777) != 0 &&
        errno != EEXIST) {
      return fail(fmt::format("{}: {}", shown, os_error(errno)));
    }
    UniqueFd next(::openat(current.get(), component.c_str(), kFlags));
    if (next.get() < 0) return fail(refusal(current.get(), component, shown, errno));
    current = std::move(next);
  }
  return current;
}

}  // namespace doroze
