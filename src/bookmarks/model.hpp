#pragma once
// The records the bookmark commands answer and take: the browser kinds, a detected browser and
// the bookmark tree, each with its table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/codec.hpp"

namespace doroze {

enum class BrowserKind : std::uint8_t { Chrome, Safari, Firefox, Opera, Arc, Brave, Edge, Vivaldi };

inline constexpr std::array<BrowserKind, 8> kAllBrowserKinds = {
    BrowserKind::Chrome, BrowserKind::Safari, BrowserKind::Firefox, BrowserKind::Opera,
    BrowserKind::Arc,    BrowserKind::Brave,  BrowserKind::Edge,    BrowserKind::Vivaldi};

// Read as a command argument: a JSON string holding exactly one of the eight names.
constexpr auto describe(Of<BrowserKind>) {
  return enumeration<BrowserKind>("BrowserKind", "bookmarks", "", "Chrome", "Safari", "Firefox",
                                  "Opera", "Arc", "Brave", "Edge", "Vivaldi")
      .names_only("a browser kind");
}

// "Google Chrome", "Microsoft Edge", ...: what detection reports as the browser's name.
std::string_view browser_display_name(BrowserKind kind);

struct DetectedBrowser {
  BrowserKind kind = BrowserKind::Chrome;
  std::string name;
  std::string bookmark_path;
  bool enabled = true;
};

constexpr auto describe(Of<DetectedBrowser>) {
  using B = DetectedBrowser;
  return record<B>("DetectedBrowser", "bookmarks", "", field("kind", &B::kind),
                   field("name", &B::name), field("bookmark_path", &B::bookmark_path),
                   field("enabled", &B::enabled));
}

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

constexpr auto describe(Of<BookmarkFolder>) {
  using F = BookmarkFolder;
  return inline_record<F>("Folder", field("name", &F::name), field("children", &F::children),
                          field("count", &F::count));
}

constexpr auto describe(Of<Bookmark>) {
  using B = Bookmark;
  return inline_record<B>("Bookmark", field("title", &B::title), field("url", &B::url),
                          field("added", &B::added));
}

constexpr auto describe(Of<BookmarkNode>) {
  return internally_tagged<BookmarkNode>("BookmarkNode", "bookmarks", "", "type",
                                         &BookmarkNode::value, "Folder", "Bookmark");
}

// A folder with its count set from its children. Every reader builds folders through this, so
// the count always matches the children.
BookmarkNode make_folder(std::string name, std::vector<BookmarkNode> children);

// How much one read may build, from the size of the file it reads: a floor, and beyond it a
// multiple of the file. A real file builds 4 to 6 times its size (the parsed tree, the rows and
// the nodes); a shared value, a repeated id or a computed column builds hundreds of times its
// size, and is what the budget stops.
struct BookmarkBudgetRule {
  std::size_t floor_bytes = std::size_t{64} << 20;
  std::size_t bytes_per_file_byte = 8;

  // max(floor, multiple × file), saturating.
  std::size_t bytes_for(std::uint64_t file_bytes) const;
};

// What one read may build from an untrusted file, in bytes: every node with its texts, and what a
// reader keeps on the way to them. The file's size alone does not bound it (a shared value, a
// repeated id or a computed column builds far more than it takes), so the readers charge as they
// build and give up once it is spent.
class BookmarkBudget {
 public:
  // A node besides its texts: the node itself and its share of the reply's JSON.
  static constexpr std::size_t kNodeBytes = sizeof(BookmarkNode) + 64;

  explicit BookmarkBudget(std::size_t bytes) : limit_(bytes) {}

  // Counts `bytes`; false from the first charge past the limit on.
  bool charge(std::size_t bytes);
  // A node holding texts of these sizes.
  bool charge_node(std::size_t text_bytes) { return charge(kNodeBytes + text_bytes); }
  bool spent() const { return spent_; }
  std::size_t limit() const { return limit_; }
  // What the readers answer once it is spent: "the bookmarks take more than 64 MiB".
  std::string spent_text() const;

 private:
  std::size_t limit_;
  std::size_t used_ = 0;
  bool spent_ = false;
};

}  // namespace doroze
