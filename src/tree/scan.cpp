#include "tree/scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "config/config.hpp"
#include "formats/registry.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"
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
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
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

class Dir {
 public:
  explicit Dir(DIR* dir) : dir_(dir) {}
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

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

class TreeBuilder {
 public:
  TreeBuilder(const FormatRegistry& registry, const std::vector<std::string>& enabled)
      : registry_(registry), enabled_(enabled), buffer_(kReadBuffer) {}

  std::vector<TreeNode> build(DIR* dir, const std::string& folder_text) {
    std::vector<TreeNode> out;
    const int dir_fd = ::dirfd(dir);
    const bool has_separator =
        !folder_text.empty() && (folder_text.back() == '/' || folder_text.back() == '\\');
    for (const Entry& entry : list_entries(dir)) {
      TreeNode node;
      node.name = lossy_utf8(entry.name);
      node.path = folder_text;
      if (!has_separator) node.path.push_back('/');
      node.path += node.name;
      if (entry.is_dir) {
        // Never through a link: a folder swapped for one since the listing is not entered.
        const int child_fd =
            ::openat(dir_fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child_fd < 0) continue;  // a subfolder that cannot be listed is left out
        Dir child(::fdopendir(child_fd));
        if (child.get() == nullptr) {
          ::close(child_fd);
          continue;
        }
        node.children = build(child.get(), node.path);
        if (node.children.empty()) continue;
        node.is_dir = true;
        out.push_back(std::move(node));
        continue;
      }
      if (enabled_.empty()) continue;
      const FormatHandler* handler = detect_format(registry_, node.name);
      if (handler == nullptr) continue;
      const std::string_view id = handler->id();
      if (std::find(enabled_.begin(), enabled_.end(), id) == enabled_.end()) continue;
      node.format_id = std::string(id);
      node.preview = read_file_preview(dir_fd, entry.name.c_str(), entry.type, buffer_);
      out.push_back(std::move(node));
    }
    return out;
  }

 private:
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
  if (folder.find('\0') != std::string::npos) return fail(os_error(EINVAL));
  Dir dir(::opendir(folder.c_str()));
  if (dir.get() == nullptr) return fail(os_error(errno));
  TreeBuilder builder(registry, enabled);
  return builder.build(dir.get(), folder);
}

}  // namespace doroze
