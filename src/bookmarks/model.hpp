#pragma once
// The records the bookmark commands answer and take: the browser kinds, a detected browser and
// the bookmark tree, with their JSON forms.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

enum class BrowserKind : std::uint8_t { Chrome, Safari, Firefox, Opera, Arc, Brave, Edge, Vivaldi };

inline constexpr std::array<BrowserKind, 8> kAllBrowserKinds = {
    BrowserKind::Chrome, BrowserKind::Safari, BrowserKind::Firefox, BrowserKind::Opera,
    BrowserKind::Arc,    BrowserKind::Brave,  BrowserKind::Edge,    BrowserKind::Vivaldi};

// "Chrome", "Safari", ...: the JSON form.
std::string_view browser_kind_name(BrowserKind kind);
// "Google Chrome", "Microsoft Edge", ...: what detection reports as the browser's name.
std::string_view browser_display_name(BrowserKind kind);
// Exactly one of the eight names, byte for byte.
std::optional<BrowserKind> browser_kind_from_name(std::string_view name);
// The argument reader's form: a JSON string holding one of the names.
Result<BrowserKind> read_browser_kind(const Json& value);

struct DetectedBrowser {
  BrowserKind kind = BrowserKind::Chrome;
  std::string name;
  std::string bookmark_path;
  bool enabled = true;
};

struct BookmarkNode;

struct BookmarkFolder {
  std::string name;
  std::vector<BookmarkNode> children;
  std::uint32_t count = 0;
};

struct Bookmark {
  std::string title;
  std::string url;
  std::optional<std::string> added;
};

struct BookmarkNode {
  std::variant<BookmarkFolder, Bookmark> value;

  const BookmarkFolder* folder() const { return std::get_if<BookmarkFolder>(&value); }
  const Bookmark* bookmark() const { return std::get_if<Bookmark>(&value); }
};

// The number of bookmarks in `nodes` and, through folders, at every depth below them; counted
// afresh from the children, never taken from a folder's stored count.
std::uint32_t count_bookmarks(const std::vector<BookmarkNode>& nodes);

// A folder with its count set from its children. Every reader builds folders through this, so
// the count always matches the children.
BookmarkNode make_folder(std::string name, std::vector<BookmarkNode> children);

Json to_json(BrowserKind kind);
Json to_json(const DetectedBrowser& browser);
Json to_json(const BookmarkNode& node);
Json to_json(const std::vector<BookmarkNode>& nodes);
Json to_json(const std::vector<DetectedBrowser>& browsers);

}  // namespace doroze
