#pragma once
// Places databases built by SQL for the bookmark reader's tests.

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace doroze::testing {

// The two tables the reader queries, reduced to the columns it uses, and the fixed root rows.
inline constexpr const char* kPlacesSchema = R"sql(
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR);
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,
                            parent INTEGER, position INTEGER, title LONGVARCHAR);
INSERT INTO moz_bookmarks (id, type, parent, position, title) VALUES
  (1, 2, 0, 0, ''), (2, 2, 1, 0, 'menu'), (3, 2, 1, 1, 'toolbar'), (4, 2, 1, 2, 'tags'),
  (5, 2, 1, 3, 'unfiled'), (6, 2, 1, 4, 'mobile');
)sql";

class SqliteFile {
 public:
  explicit SqliteFile(const std::filesystem::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
  }
  ~SqliteFile() { sqlite3_close(db_); }
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  void exec(const std::string& sql) const {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string text = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(text + " in: " + sql);
    }
  }
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Writes a places database at `path` with the schema and then `sql`.
inline void make_places(const std::filesystem::path& path, const std::string& sql) {
  SqliteFile db(path);
  db.exec("BEGIN");
  db.exec(kPlacesSchema);
  db.exec(sql);
  db.exec("COMMIT");
}

}  // namespace doroze::testing
