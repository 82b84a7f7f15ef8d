#include "bookmarks/parsers/read.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include "bookmarks/parsers/chromium.hpp"
#include "bookmarks/parsers/firefox.hpp"
#include "bookmarks/parsers/safari.hpp"
#include "support/files.hpp"

namespace doroze {

Result<std::vector<BookmarkNode>> read_bookmarks(BrowserKind kind, const std::string& path) {
  struct stat info {};
  // A path with a NUL in it names nothing; handed to the system it would name a shorter path.
  if (holds_nul(path) || ::stat(path.c_str(), &info) != 0) {
    return fail(fmt::format("Bookmark file not found: {}", path));
  }
  switch (kind) {
    case BrowserKind::Safari:
      return read_safari_bookmarks(path);
    case BrowserKind::Firefox:
      return read_firefox_bookmarks(path);
    case BrowserKind::Chrome:
    case BrowserKind::Opera:
    case BrowserKind::Arc:
    case BrowserKind::Brave:
    case BrowserKind::Edge:
    case BrowserKind::Vivaldi:
      break;
  }
  return read_chromium_bookmarks(path);
}

}  // namespace doroze
