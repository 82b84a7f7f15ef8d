#pragma once
// Firefox's places database, read through a private copy.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bookmarks/model.hpp"
#include "support/result.hpp"

namespace doroze {

struct FirefoxReadOptions {
  // The private working folder is made inside it.
  std::filesystem::path temp_root;
  // The whole read is interrupted after this long, so a hostile database cannot hang the call.
  std::chrono::milliseconds query_budget{std::chrono::seconds(2)};
  // What the rows read and the nodes built from them may take together, from the size of the
  // database and its write-ahead log.
  BookmarkBudgetRule byte_budget = {};
};

// The four root folders that hold rows: "Bookmarks Menu", "Bookmarks Toolbar",
// "Other Bookmarks" and "Mobile Bookmarks", each left out when it holds nothing.
Result<std::vector<BookmarkNode>> read_firefox_bookmarks(const std::string& path);
Result<std::vector<BookmarkNode>> read_firefox_bookmarks(const std::string& path,
                                                         const FirefoxReadOptions& options);

struct FirefoxBookmarkRow {
  std::int64_t id = 0;
  std::int64_t parent = 0;
  std::int32_t type = 0;
  std::optional<std::string> title;
  std::optional<std::string> url;
};

// The rows with their indexes, turned into nodes from any id. Each id is built at most once per
// tree: a second reference to it (a cycle, or an id given twice in a broken database) yields
// nothing, so no row is ever copied into the answer twice. A node takes its texts from its row.
class FirefoxBookmarkTree {
 public:
  FirefoxBookmarkTree(std::vector<FirefoxBookmarkRow> rows, BookmarkBudget& budget);

  // Folders nested deeper than this below a root are left out, so that neither this
  // conversion nor anything that writes the tree can run out of stack.
  static constexpr int kMaxDepth = 128;

  // The node of `id`, nothing when the id forms none, was built before, or the budget is spent.
  std::optional<BookmarkNode> node(std::int64_t id, int depth = 1);
  // The nodes below one of the fixed root ids. The root counts as built, so a row that names
  // its own root as parent cannot make the root contain itself.
  std::vector<BookmarkNode> root_children(std::int64_t root);

 private:
  std::vector<BookmarkNode> children(std::int64_t parent, int depth);

  std::vector<FirefoxBookmarkRow> rows_;
  std::unordered_map<std::int64_t, std::size_t> row_by_id_;
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> children_by_parent_;
  std::unordered_set<std::int64_t> built_;
  BookmarkBudget& budget_;
};

}  // namespace doroze
