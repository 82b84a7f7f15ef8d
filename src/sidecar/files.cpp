#include "sidecar/files.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/codec.hpp"
#include "support/files.hpp"
#include "support/unique_fd.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFolderName = ".doroze";
// Sidecars are small; anything larger is not one of ours and is not read into memory. One limit
// for saving and loading, so that what was saved can be read back.
constexpr off_t kMaxSidecarBytes = 16 << 20;

struct Location {
  std::string folder;        // the document's folder
  std::string sidecar_name;  // "<name>.doroze.json"
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Absolute, and no "." or ".." component by either separator.
bool passes_component_checks(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  // A NUL would cut the path short on its way to the system.
  if (holds_nul(path)) return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<Location> locate(std::string_view document) {
  if (!passes_component_checks(document)) return std::nullopt;
  std::string_view path = document;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view name = path.substr(slash + 1);
  if (name.empty()) return std::nullopt;  // the root itself
  std::string_view folder = path.substr(0, slash);
  if (folder.empty()) folder = "/";
  return Location{std::string(folder), fmt::format("{}.doroze.json", name)};
}

// The checks of locate(), and the document must exist as a regular file.
std::optional<Location> locate_existing(std::string_view document) {
  auto location = locate(document);
  if (!location) return std::nullopt;
  struct stat st {};
  if (::stat(std::string(document).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return location;
}

bool is_symlink_at(int dir, std::string_view name) {
  struct stat st {};
  return ::fstatat(dir, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode);
}

int open_sidecar_folder(int document_folder) {
  return ::openat(document_folder, std::string(kFolderName).c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A sidecar file is one name of one regular file: a link, or a file that has other names too
// (a hard link to a file elsewhere), is neither read nor written through.
bool is_own_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_nlink == 1; }

std::optional<std::string> read_small_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !is_own_file(st) || st.st_size > kMaxSidecarBytes) {
    return std::nullopt;
  }
  std::string text;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (static_cast<off_t>(text.size()) > kMaxSidecarBytes) return std::nullopt;
  }
  return text;
}

std::optional<Sidecar> read_sidecar_at(int sidecars, const std::string& name) {
  UniqueFd file(
      ::openat(sidecars, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) return std::nullopt;
  const auto text = read_small_file(file.get());
  if (!text) return std::nullopt;
  auto sidecar = read_json_text<Sidecar>(*text);
  if (!sidecar) return std::nullopt;
  return std::move(*sidecar);
}

// What holds the sidecar's name before a save: nothing, a sidecar, a file that does not load as
// one (kept aside, so the save does not destroy it), or something never written through.
Result<void> prepare_to_replace(int sidecars, const Location& location) {
  struct stat st {};
  if (::fstatat(sidecars, location.sidecar_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return fail(os_error(errno));
  }
  if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)) {
    return fail("the sidecar file is a link");
  }
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  if (!read_sidecar_at(sidecars, location.sidecar_name)) {
    keep_invalid_aside_at(
        sidecars, location.sidecar_name,
        (fs::path(location.folder) / kFolderName / location.sidecar_name).string());
  }
  return {};
}

}  // namespace

std::optional<fs::path> sidecar_path(std::string_view document) {
  const auto location = locate(document);
  if (!location) return std::nullopt;
  return fs::path(location->folder) / kFolderName / location->sidecar_name;
}

std::optional<Sidecar> load_sidecar(std::string_view document) {
  const auto location = locate_existing(document);
  if (!location) return std::nullopt;
  UniqueFd folder(::open(location->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::nullopt;
  UniqueFd sidecars(open_sidecar_folder(folder.get()));
  if (!sidecars) return std::nullopt;
  return read_sidecar_at(sidecars.get(), location->sidecar_name);
}

Result<void> write_sidecar(std::string_view document, const Sidecar& sidecar) {
  const auto location = locate_existing(document);
  if (!location) return fail(kInvalidSourcePath);

  const auto dir_failure = [](int err) {
    return fail(fmt::format("Failed to create .doroze dir: {}", os_error(err)));
  };
  UniqueFd folder(::open(location->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return dir_failure(errno);
  if (::mkdirat(folder.get(), std::string(kFolderName).c_str(), 0755) != 0 && errno != EEXIST) {
    return dir_failure(errno);
  }
  // A linked .doroze folder could point anywhere; it is never written through.
  if (is_symlink_at(folder.get(), kFolderName)) return fail(kInvalidSourcePath);
  UniqueFd sidecars(open_sidecar_folder(folder.get()));
  if (!sidecars) return dir_failure(errno);

  Sidecar copy = sidecar;
  copy.version = 1;
  std::string text;
  try {
    text = to_pretty(copy);
  } catch (const std::exception& e) {
    return fail(fmt::format("Failed to serialize sidecar: {}", e.what()));
  }

  const auto write_failure = [](std::string_view why) {
    return fail(fmt::format("Failed to write sidecar: {}", why));
  };
  if (text.size() > static_cast<std::size_t>(kMaxSidecarBytes)) {
    return write_failure(fmt::format("the sidecar is larger than {} MiB", kMaxSidecarBytes >> 20));
  }
  if (auto prepared = prepare_to_replace(sidecars.get(), *location); !prepared) {
    return write_failure(prepared.error());
  }
  // Replaced atomically: a full disk or a crash leaves the previous sidecar as it was.
  if (auto written = atomic_replace_at(sidecars.get(), location->sidecar_name, text); !written) {
    return write_failure(written.error());
  }
  return {};
}

}  // namespace doroze
