#pragma once
// Places databases that would make the Firefox reader build or sort far more than the file
// holds, written by SQL for its tests and its benchmark.

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace doroze::bench {

// Runs `sql` in the database at `path`, made when missing.
inline void run_places_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.string());
  }
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string text = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (code != SQLITE_OK) throw std::runtime_error(text + " in: " + sql);
}

// The numbers 1 to `count` as n(i), to insert rows from.
inline std::string numbers_sql(int count) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count) + ") ";
}

// A text of `bytes` times "x", made as it is evaluated.
inline std::string x_text_sql(std::size_t bytes) {
  return "printf('%.*c', " + std::to_string(bytes) + ", 'x')";
}

// A moz_bookmarks without a primary key lists one bookmark `repeats` times under the toolbar.
// Only the last listing names the place, whose address is `url_bytes` long, and that row stands
// for the id wherever it is listed.
inline std::string repeated_bookmark_sql(int repeats, std::size_t url_bytes) {
  return "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR);"
         "CREATE TABLE moz_bookmarks (id INTEGER, type INTEGER, fk INTEGER, parent INTEGER,"
         " position INTEGER, title LONGVARCHAR);"
         "INSERT INTO moz_places VALUES (1, 'https://a.test/' || " +
         x_text_sql(url_bytes) + ");" + numbers_sql(repeats) +
         "INSERT INTO moz_bookmarks SELECT 10, 1, CASE WHEN i = " + std::to_string(repeats) +
         " THEN 1 END, 3, i, NULL FROM n;";
}

// `rows` bookmarks whose title is computed as it is read: `title_bytes` of "x" each.
inline std::string generated_title_sql(int rows, std::size_t title_bytes) {
  return "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR);"
         "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
         " parent INTEGER, position INTEGER, title TEXT GENERATED ALWAYS AS (" +
         x_text_sql(title_bytes) +
         ") VIRTUAL);"
         "INSERT INTO moz_places VALUES (1, 'https://a.test/');" +
         numbers_sql(rows) +
         "INSERT INTO moz_bookmarks (id, type, fk, parent, position)"
         " SELECT 100 + i, 1, 1, 3, i FROM n;";
}

// `bookmarks` bookmarks without titles under the toolbar, all of one place whose address is
// `url_bytes` long: each bookmark holds the address twice, as its address and its title.
inline std::string shared_place_sql(int bookmarks, std::size_t url_bytes) {
  return "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR);"
         "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER,"
         " parent INTEGER, position INTEGER, title LONGVARCHAR);"
         "INSERT INTO moz_places VALUES (1, " +
         x_text_sql(url_bytes) + ");" + numbers_sql(bookmarks) +
         "INSERT INTO moz_bookmarks SELECT 100 + i, 1, 1, 3, i, NULL FROM n;";
}

}  // namespace doroze::bench
