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

// No ORDER BY: SQLite would sort the joined rows, each bookmark with its own copy of an address
// that many share, before answering the first. The rows are read as they are stored, each
// counted against the budget, and sorted here by parent and then position.
constexpr const char* kQuery =
    "SELECT b.id, b.parent, b.type, b.title, p.url, b.position\n"
    "             FROM moz_bookmarks b\n"
    "             LEFT JOIN moz_places p ON b.fk = p.id";

// The two tables read, checked before the query.
constexpr std::array<std::string_view, 2> kTables = {"moz_bookmarks", "moz_places"};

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

// No title, address or row is longer: SQLite refuses to build a longer value at all. The browser
// keeps titles to 4,096 characters and addresses to 65,536.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;

// A column default longer than this is no browser's: it would be read into every row stored
// before the column was added.
constexpr std::size_t kMaxDefaultBytes = 64;

// What a row takes in the tree's hash indexes: its id, its place among its parent's children and
// its mark once built, each with the table's own overhead.
constexpr std::size_t kIndexBytes = 128;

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
// triggers or views run, nothing is attached, no value is longer than `max_text`, and what SQLite
// sorts stays in memory instead of a temporary file.
void harden(sqlite3* db, std::size_t max_text) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(max_text));
  sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
  sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
}

struct Deadline {
  std::chrono::steady_clock::time_point at;
};

int past_deadline(void* context) {
  return std::chrono::steady_clock::now() >= static_cast<Deadline*>(context)->at ? 1 : 0;
}

using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Statement prepare(sqlite3* db, const char* sql, int& code) {
  sqlite3_stmt* raw = nullptr;
  code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  return Statement(raw);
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

// A row's position among its siblings, ordered as SQLite orders values: NULL, then numbers,
// then texts, then blobs, texts and blobs byte by byte.
struct Position {
  int rank = 0;  // 0 NULL, 1 number, 2 text, 3 blob
  std::int64_t integer = 0;
  double real = 0;
  bool is_real = false;
  std::string bytes;

  static Position of(sqlite3_stmt* statement, int column) {
    Position position;
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_INTEGER:
        position.rank = 1;
        position.integer = sqlite3_column_int64(statement, column);
        break;
      case SQLITE_FLOAT:
        position.rank = 1;
        position.is_real = true;
        position.real = sqlite3_column_double(statement, column);
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        position.rank = sqlite3_column_type(statement, column) == SQLITE_TEXT ? 2 : 3;
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        if (data != nullptr) {
          position.bytes.assign(data,
                                static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        }
        break;
      }
      default:
        break;
    }
    return position;
  }

  bool operator<(const Position& other) const {
    if (rank != other.rank) return rank < other.rank;
    if (rank == 1) {
      if (!is_real && !other.is_real) return integer < other.integer;
      const long double mine = is_real ? real : static_cast<long double>(integer);
      const long double theirs =
          other.is_real ? other.real : static_cast<long double>(other.integer);
      return mine < theirs;
    }
    return bytes < other.bytes;
  }
};

// Stable, so that siblings at the same position keep the order they were read in.
void sort_by_parent_and_position(std::vector<FirefoxBookmarkRow>& rows,
                                 std::vector<Position>& positions) {
  std::vector<std::size_t> order(rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (rows[a].parent != rows[b].parent) return rows[a].parent < rows[b].parent;
    return positions[a] < positions[b];
  });
  std::vector<FirefoxBookmarkRow> sorted;
  sorted.reserve(rows.size());
  for (const std::size_t i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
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

// No value may be longer, nor longer than the whole budget.
std::size_t max_text_bytes(const BookmarkBudget& budget) {
  return std::min(budget.limit(), kMaxTextBytes);
}

class PlacesReader {
 public:
  PlacesReader(sqlite3* db, const FirefoxReadOptions& options, BookmarkBudget& budget)
      : db_(db), options_(options), budget_(budget) {}

  // Only ordinary tables are read, and only what they store: a view, a virtual table, a computed
  // column or an outsized default would have SQLite compute a value for every row, and sort it,
  // far beyond what the file holds.
  Result<void> check_tables() {
    for (const std::string_view table : kTables) {
      int code = 0;
      // SQLite's own word on what the name is: "table", "view", "virtual" or "shadow".
      const std::string list = fmt::format("PRAGMA main.table_list({})", table);
      auto entries = prepare(db_, list.c_str(), code);
      if (code != SQLITE_OK) return prepare_failure(code);
      while ((code = sqlite3_step(entries.get())) == SQLITE_ROW) {
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(entries.get(), 2));
        if (type == nullptr || std::string_view(type) != "table") {
          return fail(fmt::format("Failed to prepare query: {} is not a stored table", table));
        }
      }
      if (code != SQLITE_DONE) return prepare_failure(code);
      const std::string pragma = fmt::format("PRAGMA main.table_xinfo({})", table);
      auto columns = prepare(db_, pragma.c_str(), code);
      if (code != SQLITE_OK) return prepare_failure(code);
      while ((code = sqlite3_step(columns.get())) == SQLITE_ROW) {
        if (sqlite3_column_int64(columns.get(), 6) != 0) {
          return fail(fmt::format("Failed to prepare query: {} has computed columns", table));
        }
        if (static_cast<std::size_t>(sqlite3_column_bytes(columns.get(), 4)) > kMaxDefaultBytes) {
          return fail(
              fmt::format("Failed to prepare query: {} has a column default longer than {} bytes",
                          table, kMaxDefaultBytes));
        }
      }
      if (code != SQLITE_DONE) return prepare_failure(code);
    }
    return {};
  }

  Result<std::vector<FirefoxBookmarkRow>> rows() {
    int code = 0;
    auto statement = prepare(db_, kQuery, code);
    if (code != SQLITE_OK) return prepare_failure(code);
    std::vector<FirefoxBookmarkRow> rows;
    std::vector<Position> positions;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
      auto row = row_of(statement.get());
      if (!row) continue;
      Position position = Position::of(statement.get(), 5);
      // The row and its sorted copy, its place in the sort, its entries in the tree's indexes and
      // its texts.
      if (!budget_.charge(2 * sizeof(FirefoxBookmarkRow) + sizeof(Position) + sizeof(std::size_t) +
                          kIndexBytes + row->title.value_or("").size() +
                          row->url.value_or("").size() + position.bytes.size())) {
        return fail(spent_text());
      }
      rows.push_back(std::move(*row));
      positions.push_back(std::move(position));
    }
    if (code != SQLITE_DONE) return step_failure(code);
    sort_by_parent_and_position(rows, positions);
    return rows;
  }

  std::string spent_text() const {
    return fmt::format("Failed to query bookmarks: {}", budget_.spent_text());
  }

 private:
  Err time_failure(std::string_view step) const {
    return fail(fmt::format("Failed to {}: the query took longer than {} ms", step,
                            options_.query_budget.count()));
  }

  Err prepare_failure(int code) const {
    if (code == SQLITE_INTERRUPT) return time_failure("prepare query");
    return fail(fmt::format("Failed to prepare query: {}", database_error(db_)));
  }

  // A truncated tree must not pass for the whole one.
  Err step_failure(int code) const {
    if (code == SQLITE_TOOBIG) {
      return fail(fmt::format("Failed to query bookmarks: a title or address is longer than {} MiB",
                              max_text_bytes(budget_) >> 20));
    }
    if (code == SQLITE_INTERRUPT) return time_failure("query bookmarks");
    return fail(fmt::format("Failed to query bookmarks: {}", database_error(db_)));
  }

  sqlite3* db_;
  const FirefoxReadOptions& options_;
  BookmarkBudget& budget_;
};

Result<std::vector<FirefoxBookmarkRow>> query_rows(const std::filesystem::path& copy,
                                                   const FirefoxReadOptions& options,
                                                   BookmarkBudget& budget) {
  sqlite3* raw_db = nullptr;
  const int opened =
      sqlite3_open_v2(copy.c_str(), &raw_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  const std::unique_ptr<sqlite3, CloseDb> db(raw_db);
  if (opened != SQLITE_OK) {
    return fail(fmt::format("Failed to open Firefox DB: {}", database_error(db.get())));
  }
  harden(db.get(), max_text_bytes(budget));
  Deadline deadline{std::chrono::steady_clock::now() + options.query_budget};
  sqlite3_progress_handler(db.get(), 1000, past_deadline, &deadline);
  PlacesReader reader(db.get(), options, budget);
  if (auto checked = reader.check_tables(); !checked) return std::move(checked).take_error();
  return reader.rows();
}

}  // namespace

FirefoxBookmarkTree::FirefoxBookmarkTree(std::vector<FirefoxBookmarkRow> rows,
                                         BookmarkBudget& budget)
    : rows_(std::move(rows)), budget_(budget) {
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
  built_.insert(root);
  return children(root, 1);
}

std::optional<BookmarkNode> FirefoxBookmarkTree::node(std::int64_t id, int depth) {
  const auto found = row_by_id_.find(id);
  if (found == row_by_id_.end()) return std::nullopt;
  FirefoxBookmarkRow& row = rows_[found->second];
  if (row.type == kTypeBookmark) {
    if (!row.url || row.url->empty() || !built_.insert(id).second) return std::nullopt;
    // The texts move from the row; only a title taken from the address is a new copy.
    if (!budget_.charge_node(row.title ? 0 : row.url->size())) return std::nullopt;
    std::string title = row.title ? std::move(*row.title) : *row.url;
    return BookmarkNode{Bookmark{std::move(title), std::move(*row.url), std::nullopt}};
  }
  if (row.type == kTypeFolder) {
    if (depth > kMaxDepth || !built_.insert(id).second || !budget_.charge_node(0)) {
      return std::nullopt;
    }
    std::string name = row.title ? std::move(*row.title) : std::string("Untitled");
    return make_folder(std::move(name), children(id, depth + 1));
  }
  return std::nullopt;
}

Result<std::vector<BookmarkNode>> read_firefox_bookmarks(const std::string& path,
                                                         const FirefoxReadOptions& options) {
  auto copy = WorkingCopy::make(path, options.temp_root);
  if (!copy) return fail(fmt::format("Failed to copy Firefox DB: {}", copy.error()));
  BookmarkBudget budget(options.byte_budget.bytes_for(copy->bytes()));
  auto rows = query_rows(copy->path(), options, budget);
  if (!rows) return std::move(rows).take_error();

  FirefoxBookmarkTree tree(std::move(*rows), budget);
  std::vector<BookmarkNode> result;
  for (const FirefoxRoot& root : kRoots) {
    auto children = tree.root_children(root.id);
    if (budget.spent()) break;
    if (!children.empty())
      result.push_back(make_folder(std::string(root.name), std::move(children)));
  }
  if (budget.spent()) {
    return fail(fmt::format("Failed to query bookmarks: {}", budget.spent_text()));
  }
  return result;
}

Result<std::vector<BookmarkNode>> read_firefox_bookmarks(const std::string& path) {
  return read_firefox_bookmarks(path, FirefoxReadOptions{temp_dir()});
}

}  // namespace doroze
