#include "tree/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "config/config.hpp"
#include "formats/registry.hpp"
#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/name_text.hpp"
#include "tree/file_preview.hpp"

namespace doroze {
namespace {

constexpr std::size_t kReadBuffer = 256 << 10;

struct Components {
  bool rooted = false;
  std::vector<std::string_view> parts;
};

Components components_of(std::string_view path) {
  Components out;
  out.rooted = !path.empty() && (path.front() == '/' || path.front() == '\\');
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.parts.push_back(part);
    start = end + 1;
  }
  return out;
}

bool is_drive(std::string_view part) {
  return part.size() == 2 && part[1] == ':' && is_ascii_alpha(part[0]);
}

bool same_component(std::string_view a, std::string_view b, bool first) {
  if (first && is_drive(a) && is_drive(b)) {
    return (a[0] | 0x20) == (b[0] | 0x20);
  }
  return a == b;
}

bool skipped_name(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kSkipped{"node_modules", "target", "__pycache__",
                                                            "dist",         "build",  "_site"};
  return name.starts_with('.') ||
         std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, CloseDir>;

struct Entry {
  std::string name;  // the name's bytes as the file system holds them
  unsigned char type;
  bool is_dir;
};

// Lists an open folder; entries the listing cannot report are dropped.
std::vector<Entry> list_entries(DIR* dir) {
  std::vector<Entry> entries;
  const int fd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* ent = ::readdir(dir);
    if (ent == nullptr) break;
    const std::string_view name(ent->d_name);
    if (name == "." || name == ".." || skipped_name(name)) continue;
    unsigned char type = ent->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
             : S_ISLNK(st.st_mode) ? DT_LNK
                                   : DT_UNKNOWN;
    }
    entries.push_back({std::string(name), type, type == DT_DIR});
  }
  // Folders first; then by the bytes of the name, which for UTF-8 is code point order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.name < b.name;
  });
  return entries;
}

// Folders nested deeper than this below the scanned one are left out, as unlistable ones are:
// the tree is answered, and shown, by recursion over its levels, and each level being walked
// holds its folder open.
constexpr std::size_t kMaxFolderDepth = 256;

// Walks the folders depth first with an explicit stack of open levels, so that no nesting can
// exhaust the call stack. Each node is built once, when its folder has been walked, and its
// children are moved into it: the work is linear in the number of entries.
class TreeBuilder {
 public:
  TreeBuilder(const FormatRegistry& registry, const std::vector<std::string>& enabled)
      : registry_(registry), enabled_(enabled), buffer_(kReadBuffer) {}

  std::vector<TreeNode> build(Dir root, const std::string& folder_text) {
    std::vector<Level> levels;
    levels.push_back(open_level(std::move(root), folder_text, {}));
    for (;;) {
      Level& level = levels.back();
      if (level.next == level.entries.size()) {
        if (levels.size() == 1) return std::move(level.out);
        TreeNode folder;
        folder.name = std::move(level.name);
        folder.path = std::move(level.path);
        folder.children = std::move(level.out);
        folder.is_dir = true;
        levels.pop_back();
        if (!folder.children.empty()) levels.back().out.push_back(std::move(folder));
        continue;
      }
      const Entry& entry = level.entries[level.next++];
      if (!name_can_travel(entry.name)) {
        // Left out, with all below it: shown with its bad bytes replaced, it would read as
        // another name. Only what would have been listed is worth a line.
        if (entry.is_dir || listed_format(entry.name)) report_left_out(level.path, entry.name);
        continue;
      }
      std::string name = entry.name;
      std::string path = level.path;
      if (!level.has_separator) path.push_back('/');
      path += name;
      if (!entry.is_dir) {
        if (auto file = file_node(level, entry, std::move(name), std::move(path))) {
          level.out.push_back(std::move(*file));
        }
        continue;
      }
      if (levels.size() > kMaxFolderDepth) continue;
      // Never through a link: a folder swapped for one since the listing is not entered.
      const int child_fd = ::openat(::dirfd(level.dir.get()), entry.name.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child_fd < 0) continue;  // a subfolder that cannot be listed is left out
      Dir child(::fdopendir(child_fd));
      if (!child) {
        ::close(child_fd);
        continue;
      }
      levels.push_back(open_level(std::move(child), std::move(path), std::move(name)));
    }
  }

 private:
  // One folder being walked: its listing, how far the walk got, and the nodes made so far.
  struct Level {
    Dir dir;
    std::vector<Entry> entries;
    std::size_t next = 0;
    std::string path;
    std::string name;
    bool has_separator = false;
    std::vector<TreeNode> out;
  };

  static Level open_level(Dir dir, std::string path, std::string name) {
    Level level;
    level.entries = list_entries(dir.get());
    level.dir = std::move(dir);
    level.has_separator = !path.empty() && (path.back() == '/' || path.back() == '\\');
    level.path = std::move(path);
    level.name = std::move(name);
    return level;
  }

  static void report_left_out(std::string_view folder, std::string_view name) {
    std::fprintf(stderr, "doroze: left out of %s a name that is not UTF-8: %s\n",
                 escaped_name(folder).c_str(), escaped_name(name).c_str());
  }

  // The id of the file's format when that format is listed.
  std::optional<std::string_view> listed_format(std::string_view name) const {
    if (enabled_.empty()) return std::nullopt;
    const FormatHandler* handler = detect_format(registry_, name);
    if (handler == nullptr) return std::nullopt;
    const std::string_view id = handler->id();
    if (std::find(enabled_.begin(), enabled_.end(), id) == enabled_.end()) return std::nullopt;
    return id;
  }

  std::optional<TreeNode> file_node(const Level& level, const Entry& entry, std::string name,
                                    std::string path) {
    const auto id = listed_format(name);
    if (!id) return std::nullopt;
    TreeNode node;
    node.name = std::move(name);
    node.path = std::move(path);
    node.format_id = std::string(*id);
    node.preview =
        read_file_preview(::dirfd(level.dir.get()), entry.name.c_str(), entry.type, buffer_);
    return node;
  }

  const FormatRegistry& registry_;
  const std::vector<std::string>& enabled_;
  std::vector<char> buffer_;
};

}  // namespace

bool folder_contains(std::string_view folder, std::string_view path) {
  const Components outer = components_of(folder);
  const Components inner = components_of(path);
  if (outer.rooted != inner.rooted || outer.parts.size() > inner.parts.size()) return false;
  for (std::size_t i = 0; i < outer.parts.size(); ++i) {
    if (!same_component(outer.parts[i], inner.parts[i], i == 0)) return false;
  }
  return true;
}

std::vector<std::string> effective_formats(const DorozeConfig& config, std::string_view path) {
  for (const DirectoryConfig& dir : config.directories) {
    if (!folder_contains(dir.path, path)) continue;
    // Only the first match counts, even when a later entry is more specific.
    if (dir.enabled_formats) return *dir.enabled_formats;
    break;
  }
  return config.defaults.enabled_formats;
}

Result<std::vector<TreeNode>> build_tree(const std::string& folder, const FormatRegistry& registry,
                                         const std::vector<std::string>& enabled) {
  if (holds_nul(folder)) return fail(os_error(EINVAL));
  Dir dir(::opendir(folder.c_str()));
  if (!dir) return fail(os_error(errno));
  TreeBuilder builder(registry, enabled);
  return builder.build(std::move(dir), folder);
}

}  // namespace doroze
