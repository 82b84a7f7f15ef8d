#include "formats/welcome_docs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "support/files.hpp"

namespace doroze {
namespace {

std::string crlf_lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace

const std::string& welcome_document_text() {
  static const std::string text = crlf_lines({
      "# Welcome to Doroze",
      "",
      "Doroze is a document viewer for people who read a lot. Open any text-based file for "
      "focused, distraction-free reading with native vibrancy and custom themes. Your documents "
      "themselves are never changed.",
      "",
      "## Quick Start",
      "",
      "1. **Browse** \u2014 Your `~/Documents/Raridar` folder is already loaded in the sidebar. "
      "Drop any folder there or click **+ Add Source** to watch more directories.",
      "",
      "2. **Read** \u2014 Click any file in the sidebar to open it. Doroze renders Markdown, plain "
      "text, CSV, JSON, "
      "YAML, Fountain screenplays, INI configs and source code with format-aware styling.",
      "",
      "3. **Customize** \u2014 The gear icon in the bottom bar opens Settings. Pick a theme and a "
      "typeface, and adjust vibrancy to taste.",
      "",
      "4. **Navigate** \u2014 The Table of Contents on the right helps with long documents. The "
      "search bar in the bottom bar finds files by name across all of your directories.",
      "",
      "## Themes",
      "",
      "Doroze comes with four carefully tuned themes, two dark and two light. Switch between them "
      "with the "
      "palette icon in the bottom-right corner or in Settings. Light themes switch the window "
      "chrome to match.",
      "",
      "## Your Files Are Safe",
      "",
      "Doroze never modifies your source files. Your reading position, view preferences and "
      "reading "
      "metadata are stored separately in `.doroze/` directories beside your documents. You can "
      "delete those directories at any time and your documents stay untouched.",
      "",
      "## Need Help?",
      "",
      "Open the **Doroze Help Guide** in this same folder for a complete reference on every "
      "feature, keyboard shortcut and supported format.",
      "",
      "---",
      "",
      "*Doroze v1.0 \u2014 Read everything. Beautifully.*",
  });
  return text;
}

const std::string& help_guide_text() {
  static const std::string text = crlf_lines({
      "# Doroze Help Guide",
      "",
      "A complete reference for getting the most out of Doroze.",
      "",
      "---",
      "",
      "## The Interface",
      "",
      "### Bottom Bar",
      "The bottom bar is your control center. From left to right:",
      "- **Gear icon** \u2014 opens Settings",
      "- **Search bar** \u2014 finds files across all directories by name",
      "- **Theme palette** \u2014 quick-switches between your favourite themes",
      "- **Export** \u2014 exports the current document to HTML or EPUB",
      "",
      "### Sidebars",
      "- **Left sidebar** \u2014 the file tree of all watched directories",
      "- **Right sidebar** \u2014 the Table of Contents of the current document",
      "",
      "Hover near the left or right edge of the reading area to toggle sidebars on and off.",
      "",
      "### The Sheet",
      "The central reading area is called the Sheet. It floats above the board with rounded "
      "corners and optional vibrancy. Its whole appearance can be set in Settings.",
      "",
      "---",
      "",
      "## Supported Formats",
      "",
      "| Format | Extensions | Features |",
      "|--------|------------|----------|",
      "| Markdown | `.md` | Full rendering, TOC, frontmatter, syntax highlighting |",
      "| Plain Text | `.txt` | Line numbers, encoding detection |",
      "| CSV | `.csv`, `.tsv` | Sortable table view, column resizing |",
      "| JSON | `.json` | Collapsible tree, depth indicators |",
      "| YAML | `.yaml`, `.yml` | Structured display, section grouping |",
      "| Fountain | `.fountain` | Screenplay formatting, element styling |",
      "| INI | `.ini`, `.cfg` | Grouped sections, key-value highlighting |",
      "| Source Code | `.rs`, `.js`, `.py`, etc. | Syntax-aware display |",
      "",
      "---",
      "",
      "## Settings",
      "",
      "Open Settings by clicking the gear icon in the bottom bar, or press `Cmd+,` (macOS).",
      "",
      "### Themes",
      "Choose from four built-in themes:",
      "- **Midnight** \u2014 deep blue, easy on the eyes",
      "- **Ember** \u2014 warm dark tones with amber accents",
      "- **Parchment** \u2014 a classic light theme with paper warmth",
      "- **Daylight** \u2014 crisp, bright white",
      "",
      "You can also create and edit custom themes with the theme editor.",
      "",
      "### Fonts",
      "Three font families are available:",
      "- **Serif** \u2014 for long-form reading (the default)",
      "- **Sans** \u2014 clean and modern",
      "- **Mono** \u2014 for code and technical documents",
      "",
      "Font size is adjustable from 12px to 28px.",
      "",
      "### Window",
      "- **Vibrancy** \u2014 a translucent window background (macOS); the board opacity sets how "
      "much of the desktop shows through",
      "- **Board Brightness** \u2014 \"Theme\" matches the theme, \"System\" follows the system's "
      "dark or light mode",
      "- **Bottom Bar Height** \u2014 from compact to spacious",
      "- **Sheet Corner Radius** \u2014 rounds or sharpens the corners of the reading area",
      "",
      "### Library",
      "- **Directories** \u2014 add or remove folders for Doroze to watch, each with its own "
      "format filter",
      "- **Formats** \u2014 choose which file types appear in the sidebar globally",
      "",
      "---",
      "",
      "## Keyboard Shortcuts",
      "",
      "| Shortcut | Action |",
      "|----------|--------|",
      "| `Cmd + ,` | Open Settings |",
      "| `Cmd + F` | Focus search bar |",
      "| `Cmd + [` | Toggle left sidebar |",
      "| `Cmd + ]` | Toggle right sidebar |",
      "| `Escape` | Close Settings / clear search |",
      "",
      "---",
      "",
      "## Data & Privacy",
      "",
      "- **No cloud sync** \u2014 all reading data stays on your machine",
      "- **No file modification** \u2014 Doroze only reads your files, never writes to them",
      "- **Metadata storage** \u2014 reading position and preferences are saved in `.doroze/` "
      "folders alongside your documents",
      "",
      "---",
      "",
      "## Troubleshooting",
      "",
      "### Files not appearing",
      "Check Settings \u2192 Library to make sure the file's format is enabled and the directory "
      "is added.",
      "",
      "### Theme looks wrong",
      "If a light theme appears dark (or vice versa), try toggling vibrancy off and on in "
      "Settings \u2192 Window.",
      "",
      "---",
      "",
      "## Updates",
      "",
      "Doroze checks for updates automatically. When a new version is available, a green pill "
      "appears in the bottom bar. Click it to restart and apply the update.",
  });
  return text;
}

}  // namespace doroze

namespace doroze {
namespace {

struct OwnedFd {
  int fd = -1;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Links the written, still nameless content under `path`; EEXIST when the name is taken.
int publish_unnamed(int fd, const std::filesystem::path& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

}  // namespace

Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // Cheap early answer for the usual case: the document is there already.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) return false;

  // Preferred: an unnamed file in the folder, linked under its name once complete.
  OwnedFd unnamed{::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644)};
  if (unnamed.fd >= 0) {
    if (!write_all(unnamed.fd, bytes)) return fail(os_error(errno));
    const int err = publish_unnamed(unnamed.fd, path);
    if (err == 0) return true;
    if (err == EEXIST) return false;
    if (err != ENOENT && err != EXDEV && err != EPERM) return fail(os_error(err));
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return fail(os_error(errno));
  }

  // Without unnamed files: a uniquely named temporary file, hard-linked under the name.
  std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  OwnedFd temp{::mkostemp(pattern.data(), O_CLOEXEC)};
  if (temp.fd < 0) return fail(os_error(errno));
  ::fchmod(temp.fd, 0644);
  const bool written = write_all(temp.fd, bytes);
  const int write_err = errno;
  const int link_err = written && ::link(pattern.c_str(), path.c_str()) != 0 ? errno : 0;
  ::unlink(pattern.c_str());
  if (!written) return fail(os_error(write_err));
  if (link_err == EEXIST) return false;
  if (link_err != 0) return fail(os_error(link_err));
  return true;
}

}  // namespace doroze
