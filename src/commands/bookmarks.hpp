#pragma once
// The browser bookmark commands: the browsers found and the bookmarks of one. Rows of the command
// table (commands/command_table.hpp); the bodies are in bookmarks.cpp.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bookmarks/model.hpp"
#include "commands/schema.hpp"

namespace doroze::commands {

struct DetectBrowsers {
  static constexpr std::string_view name = "detect_browsers";
  using Answer = std::vector<DetectedBrowser>;
};

struct GetBookmarks {
  static constexpr std::string_view name = "get_bookmarks";
  using Answer = std::vector<BookmarkNode>;
  static constexpr auto arguments() {
    return std::tuple{argument("kind", &GetBookmarks::kind), argument("path", &GetBookmarks::path)};
  }
  BrowserKind kind = BrowserKind::Chrome;
  std::string path;
};

}  // namespace doroze::commands
