#include "bookmarks/parsers/firefox.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string_view>

#include "bookmarks/parsers/working_copy.hpp"
#include "support/folders.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

constexpr const char* kQuery =
    "SELECT b.id, b.parent, b.type, b.title, p.url\n"
    "             FROM moz_bookmarks b\n"
    "             LEFT JOIN moz_places p ON b.fk = p.id\n"
    "             ORDER BY b.parent, b.position";

struct FirefoxRoot {
  std::int64_t id;
  std::string_view name;
};

constexpr std::array<FirefoxRoot, 4> kRoots = {{
    {2, "Bookmarks Menu"},
    {3, "Bookmarks Toolbar"},
    {5, "Other Bookmarks"},
    {6, "Mobile Bookmarks"},
}};

// No title or address is longer: SQLite refuses to build a longer value at all (the query's
// sort would otherwise hold every row's before the first is answered).
constexpr std::size_t kMaxTextBytes = std::size_t{16} << 20;

constexpr int kTypeBookmark = 1;
constexpr int kTypeFolder = 2;

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// SQLite's message, unless it could quote the file: names that the file's own schema holds
// ("malformed database schema (name) ...") are replaced by the code's generic text. The names in
// "no such table/column" come from the query above.
std::string database_error(sqlite3* db) {
  const std::string_view message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  if (message.starts_with("no such table: ") || message.starts_with("no such column: ")) {
    return std::string(message);
  }
  return sqlite3_errstr(db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

// The copy is the user's data but its content is untrusted: no schema code is trusted, no
// triggers or views run, nothing is attached, and the query has a time limit.
void harden(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
}

struct Deadline {
  std::chrono::steady_clock::time_point at;
};

int past_deadline(void* context) {
  return std::chrono::steady_clock::now() >= static_cast<Deadline*>(context)->at ? 1 : 0;
}

std::optional<std::int64_t> integer_column(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(statement, column);
}

// NULL is no text; text must be valid UTF-8; any other value makes the row unusable.
bool text_column(sqlite3_stmt* statement, int column, std::optional<std::string>& out) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      out.reset();
      return true;
    case SQLITE_TEXT: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const std::string_view text(
          bytes != nullptr ? bytes : "",
          static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      if (!check_utf8(text)) return false;
      out = std::string(text);
      return true;
    }
    default:
      return false;
  }
}

std::optional<FirefoxBookmarkRow> row_of(sqlite3_stmt* statement) {
  const auto id = integer_column(statement, 0);
  const auto parent = integer_column(statement, 1);
  const auto type = integer_column(statement, 2);
  if (!id || !parent || !type || *type < std::numeric_limits<std::int32_t>::min() ||
      *type > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  FirefoxBookmarkRow row{*id, *parent, static_cast<std::int32_t>(*type), {}, {}};
  if (!text_column(statement, 3, row.title) || !text_column(statement, 4, row.url)) {
    return std::nullopt;
  }
  return row;
}

std::string too_large_text(std::size_t byte_budget) {
  return fmt::format("Failed to query bookmarks: the bookmarks take more than {} MiB",
                     byte_budget >> 20);
}

Result<std::vector<FirefoxBookmarkRow>> query_rows(const std::filesystem::path& copy,
                                                   std::chrono::milliseconds budget,
                                                   std::size_t byte_budget) {
  sqlite3* raw_db = nullptr;
  const int opened =
      sqlite3_open_v2(copy.c_str(), &raw_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  const std::unique_ptr<sqlite3, CloseDb> db(raw_db);
  if (opened != SQLITE_OK) {
    return fail(fmt::format("Failed to open Firefox DB: {}", database_error(db.get())));
  }
  harden(db.get());
  sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH,
                static_cast<int>(std::min<std::size_t>(byte_budget, kMaxTextBytes)));
  Deadline deadline{std::chrono::steady_clock::now() + budget};
  sqlite3_progress_handler(db.get(), 1000, past_deadline, &deadline);

  sqlite3_stmt* raw_statement = nullptr;
  const int prepared = sqlite3_prepare_v2(db.get(), kQuery, -1, &raw_statement, nullptr);
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw_statement);
  if (prepared != SQLITE_OK) {
    if (prepared == SQLITE_INTERRUPT) {
      return fail(fmt::format("Failed to prepare query: the database took longer than {} ms",
                              budget.count()));
    }
    return fail(fmt::format("Failed to prepare query: {}", database_error(db.get())));
  }
  std::vector<FirefoxBookmarkRow> rows;
  std::size_t bytes = 0;
  for (;;) {
    const int stepped = sqlite3_step(statement.get());
    if (stepped == SQLITE_DONE) break;
    if (stepped == SQLITE_ROW) {
      auto row = row_of(statement.get());
      if (!row) continue;
      bytes += 64 + (row->title ? row->title->size() : 0) + (row->url ? row->url->size() : 0);
      if (bytes > byte_budget) return fail(too_large_text(byte_budget));
      rows.push_back(std::move(*row));
      continue;
    }
    if (stepped == SQLITE_TOOBIG) return fail(too_large_text(byte_budget));
    // A truncated tree must not pass for the whole one.
    if (stepped == SQLITE_INTERRUPT) {
      return fail(fmt::format("Failed to query bookmarks: the query took longer than {} ms",
                              budget.count()));
    }
    return fail(fmt::format("Failed to query bookmarks: {}", database_error(db.get())));
  }
  return rows;
}

}  // namespace

FirefoxBookmarkTree::FirefoxBookmarkTree(std::vector<FirefoxBookmarkRow> rows)
    : rows_(std::move(rows)) {
  row_by_id_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    row_by_id_.insert_or_assign(rows_[i].id, i);
    children_by_parent_[rows_[i].parent].push_back(rows_[i].id);
  }
}

std::vector<BookmarkNode> FirefoxBookmarkTree::children(std::int64_t parent, int depth) {
  std::vector<BookmarkNode> nodes;
  const auto it = children_by_parent_.find(parent);
  if (it == children_by_parent_.end()) return nodes;
  for (const std::int64_t child : it->second) {
    if (auto converted = node(child, depth)) nodes.push_back(std::move(*converted));
  }
  return nodes;
}

std::vector<BookmarkNode> FirefoxBookmarkTree::root_children(std::int64_t root) {
  expanded_.insert(root);
  return children(root, 1);
}

std::optional<BookmarkNode> FirefoxBookmarkTree::node(std::int64_t id, int depth) {
  const auto found = row_by_id_.find(id);
  if (found == row_by_id_.end()) return std::nullopt;
  const FirefoxBookmarkRow& row = rows_[found->second];
  if (row.type == kTypeBookmark) {
    if (!row.url || row.url->empty()) return std::nullopt;
    return BookmarkNode{Bookmark{row.title.value_or(*row.url), *row.url, std::nullopt}};
  }
  if (row.type == kTypeFolder) {
    if (depth > kMaxDepth || !expanded_.insert(id).second) return std::nullopt;
    std::string name = row.title.value_or("Untitled");
    return make_folder(std::move(name), children(id, depth + 1));
  }
  return std::nullopt;
}

Result<std::vector<BookmarkNode>> read_firefox_bookmarks(const std::string& path,
                                                         const FirefoxReadOptions& options) {
  auto copy = WorkingCopy::make(path, options.temp_root);
  if (!copy) return fail(fmt::format("Failed to copy Firefox DB: {}", copy.error()));
  auto rows = query_rows(copy->path(), options.query_budget, options.byte_budget);
  if (!rows) return std::move(rows).take_error();

  FirefoxBookmarkTree tree(std::move(*rows));
  std::vector<BookmarkNode> result;
  for (const FirefoxRoot& root : kRoots) {
    auto children = tree.root_children(root.id);
    if (!children.empty())
      result.push_back(make_folder(std::string(root.name), std::move(children)));
  }
  return result;
}

Result<std::vector<BookmarkNode>> read_firefox_bookmarks(const std::string& path) {
  return read_firefox_bookmarks(path, FirefoxReadOptions{temp_dir()});
}

}  // namespace doroze
