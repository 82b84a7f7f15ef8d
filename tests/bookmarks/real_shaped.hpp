/*
 * Generates bookmark data for three browser families in memory: JSON text for Chromium, an SQL
 * script for Firefox and a property list for Safari. Titles, URLs and identifiers are computed
 * from a running number, so entries differ from one another while a given count can be built
 * again. The Chromium and Safari builders call the shaped_ helpers for this, whereas the Firefox
 * script repeats the title and URL patterns in SQL, so a change to either pattern has to be made
 * in both places. The builders return strings and leave writing a file or running the SQL to the
 * caller.
 */
#pragma once
// Bookmark files shaped as a heavy user's, at any count: the texts, records and side data each
// browser writes beside a bookmark, so that what a reader builds from them stands to their size
// as it does for a real file.

#include <fmt/format.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/files.hpp"
#include "support/json.hpp"

namespace doroze::testing {

inline std::string shaped_title(int n) {
  return fmt::format("Reference guide {} for weather and music notes", n);
}

// Spreads the bookmarks over 997 hosts: n = 1000 gives site3 and ref=7919000. The product is taken
// in long long because the reading list starts at n = 1000000, where 7919000000 no longer fits a
// 32-bit int; the remainder there is 19000000.
inline std::string shaped_url(int n) {
  return fmt::format("https://site{}.example.org/reference/guide/notes/archive/{}?ref={}", n % 997,
                     n, (n * 7919LL) % 100000000);
}

// The same n gives the same identifier on every run. A negative n is fine: the cast wraps it
// modulo 2^64, and callers use that to get further identifiers for the same entry. The shifts and
// masks keep each group within its 8-4-4-4-12 width, and the literal 4 and 8 put the version and
// variant digits of a random UUID in place.
inline std::string shaped_uuid(int n) {
  const auto h = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ULL;
  return fmt::format("{:08X}-{:04X}-4{:03X}-8{:03X}-{:012X}", h >> 32, (h >> 16) & 0xFFFF,
                     h & 0xFFF, (h >> 20) & 0xFFF, (h ^ (h >> 7)) & 0xFFFFFFFFFFFFULL);
}

// Chromium's `Bookmarks`: folders of 200 bookmarks, each with its guid, dates and meta_info, as
// the browser writes it (indented by three spaces).
inline std::string chromium_shaped(int bookmarks) {
  Json folders = Json::array();
  // n advances only in the inner loop, which stops at 200 or when the bookmarks run out. 450
  // bookmarks make folders of 200, 200 and 50; 400 make two with no empty third, and 0 makes none.
  for (int n = 0; n < bookmarks;) {
    Json children = Json::array();
    for (int k = 0; k < 200 && n < bookmarks; ++k, ++n) {
      // Dates and ids are written as strings, as the format has them. The LL factor keeps the date
      // offset out of int, which would overflow from n = 2148 on.
      children.push_back(
          Json{{"date_added", std::to_string(13300000000000000LL + n * 1000000LL)},
               {"date_last_used", std::to_string(13350000000000000LL + n * 1000000LL)},
               {"guid", shaped_uuid(n)},
               {"id", std::to_string(n + 10)},
               {"meta_info", {{"power_bookmark_meta", shaped_uuid(n) + "/" + shaped_uuid(-n)}}},
               {"name", shaped_title(n)},
               {"type", "url"},
               {"url", shaped_url(n)}});
    }
    // By now n counts the bookmarks placed so far, so 450 bookmarks give "Folder 200", "Folder
    // 400" and "Folder 450". The large id offset keeps folder ids clear of the bookmark ids, which
    // start at 10.
    folders.push_back(Json{{"children", std::move(children)},
                           {"date_added", "13300000000000000"},
                           {"date_modified", "13350000000000000"},
                           {"guid", shaped_uuid(-1 - n)},
                           {"id", std::to_string(100000000 + n)},
                           {"name", fmt::format("Folder {}", n)},
                           {"type", "folder"}});
  }
  const auto root = [](const char* name, Json children) {
    return Json{{"children", std::move(children)},
                {"date_added", "13300000000000000"},
                {"guid", shaped_uuid(0)},
                {"id", "1"},
                {"name", name},
                {"type", "folder"}};
  };
  // All the folders go under the bookmarks bar; the other two roots are present with empty
  // children.
  const Json doc = {{"checksum", std::string(32, '0')},
                    {"roots",
                     {{"bookmark_bar", root("Bookmarks bar", std::move(folders))},
                      {"other", root("Other bookmarks", Json::array())},
                      {"synced", root("Mobile bookmarks", Json::array())}}},
                    {"version", 1}};
  return doc.dump(3);
}

// A places database as the browser keeps it: its columns and indexes, `bookmarks` bookmarks in
// folders of 250 and `history` further places that only history holds, each place visited once.
inline std::string firefox_shaped_sql(int bookmarks, int history) {
  // Places are numbered from 1 with the bookmarked ones first: 1000 bookmarks and 5000 history
  // entries give 6000 places, of which 1 to 1000 have foreign_count 1 and the rest 0.
  const int places = bookmarks + history;
  auto schema = read_regular_file(DOROZE_SOURCE_DIR "/bench/places_schema.sql");
  if (!schema) throw std::runtime_error(schema.error());
  // The page size has to be set before the schema creates the first table, or it would not apply.
  // Place i takes origin i % 997 + 1, whose host is numbered one lower: place 1000 is on site3 and
  // points at origin 4, which is site3. Bookmark i goes to folder (i - 1) / 250 at position (i -
  // 1) % 250, so bookmark 251 opens the second folder. Folders rotate through menu, toolbar,
  // unfiled and mobile, passing over tags. Place guids come from randomblob and so differ between
  // runs.
  return fmt::format(
      R"sql(
PRAGMA page_size=32768;
{schema}
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 997)
INSERT INTO moz_origins SELECT i, 'https://', printf('site%d.example.org', i - 1), 100, 0, NULL, 0
  FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {places})
INSERT INTO moz_places (id, url, title, rev_host, visit_count, frecency, last_visit_date, guid,
  foreign_count, url_hash, description, preview_image_url, site_name, origin_id)
SELECT i, printf('https://site%d.example.org/reference/guide/notes/archive/%d?ref=%d', i % 997, i,
  i * 7919 % 100000000), printf('Reference guide %d for weather and music notes', i),
  printf('gro.elpmaxe.%detis.', i % 997), 1 + i % 8, 100 + i % 9000, 1700000000000000 + i,
  substr(hex(randomblob(9)), 1, 12), i <= {bookmarks}, i * 2654435761 % 281474976710656,
  CASE WHEN i % 8 = 0 THEN printf('%.*c', 120, 'd') END,
  CASE WHEN i % 6 = 0 THEN printf('https://site%d.example.org/preview/%d.jpg', i % 997, i) END,
  'Reference Site', i % 997 + 1 FROM n;
INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type, session)
  SELECT 0, id, last_visit_date, 1, 0 FROM moz_places;
INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) VALUES
  (1, 2, 0, 0, '', 'root________'), (2, 2, 1, 0, 'menu', 'menu________'),
  (3, 2, 1, 1, 'toolbar', 'toolbar_____'), (4, 2, 1, 2, 'tags', 'tags________'),
  (5, 2, 1, 3, 'unfiled', 'unfiled_____'), (6, 2, 1, 4, 'mobile', 'mobile______');
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ({bookmarks} - 1) / 250)
INSERT INTO moz_bookmarks (id, type, parent, position, title, dateAdded, lastModified, guid)
SELECT 100000000 + i, 2, CASE i % 4 WHEN 0 THEN 2 WHEN 1 THEN 3 WHEN 2 THEN 5 ELSE 6 END, i,
  printf('Folder %d', i), 1700000000000000, 1700000000000000, printf('folder%06d', i) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {bookmarks})
INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, dateAdded, lastModified, guid)
SELECT 1000 + i, 1, i, 100000000 + (i - 1) / 250, (i - 1) % 250,
  printf('Reference guide %d for weather and music notes', i), 1700000000000000,
  1700000000000000, printf('mark%08d', i) FROM n;
COMMIT;
)sql",
      fmt::arg("schema", *schema), fmt::arg("places", places), fmt::arg("bookmarks", bookmarks));
}

// Frees the node together with everything attached beneath it, so only the root of a tree belongs
// in here.
struct PlistOwned {
  plist_t value;
  ~PlistOwned() { plist_free(value); }
};

// Safari's Bookmarks.plist: folders of 200 leaves, each with its UUID and, when synced, the sync
// record Safari keeps beside it; then `reading` reading-list items with their preview texts.
inline std::string safari_shaped(int bookmarks, int reading, bool synced, bool binary) {
  const auto text = [](const std::string& s) { return plist_new_string(s.c_str()); };
  // Returns a node that nobody owns yet; the caller hands it over by appending it to an array,
  // which then frees it with the rest of the tree.
  const auto leaf = [&](int n, bool sync) {
    plist_t d = plist_new_dict();
    plist_t uri = plist_new_dict();
    plist_dict_set_item(uri, "title", text(shaped_title(n)));
    plist_dict_set_item(d, "URIDictionary", uri);
    plist_dict_set_item(d, "URLString", text(shaped_url(n)));
    plist_dict_set_item(d, "WebBookmarkType", text("WebBookmarkTypeLeaf"));
    plist_dict_set_item(d, "WebBookmarkUUID", text(shaped_uuid(n)));
    if (sync) {
      plist_t record = plist_new_dict();
      // The number at the end makes each record's data different; plist_new_data copies the bytes,
      // so the local string may go.
      const std::string data = std::string(340, 'd') + std::to_string(n);
      plist_dict_set_item(record, "Data", plist_new_data(data.data(), data.size()));
      plist_dict_set_item(record, "ServerID", text("Bookmark/" + shaped_uuid(-n)));
      plist_dict_set_item(d, "Sync", record);
    }
    return d;
  };
  // Takes over children. The number n only feeds the UUID: folders pass a count of at least 1, so
  // the -1 and -2 given for the two special lists don't clash with them.
  const auto list = [&](const std::string& title, plist_t children, int n) {
    plist_t d = plist_new_dict();
    plist_dict_set_item(d, "Children", children);
    plist_dict_set_item(d, "Title", text(title));
    plist_dict_set_item(d, "WebBookmarkType", text("WebBookmarkTypeList"));
    plist_dict_set_item(d, "WebBookmarkUUID", text(shaped_uuid(-1000000 - n)));
    return d;
  };
  plist_t folders = plist_new_array();
  for (int n = 0; n < bookmarks;) {
    plist_t children = plist_new_array();
    for (int k = 0; k < 200 && n < bookmarks; ++k, ++n) {
      plist_array_append_item(children, leaf(n, synced));
    }
    plist_array_append_item(folders, list(fmt::format("Folder {}", n), children, n));
  }
  plist_t top = plist_new_array();
  plist_array_append_item(top, list("BookmarksBar", folders, -1));
  // With no reading items the list is left out entirely, not written empty.
  if (reading > 0) {
    plist_t items = plist_new_array();
    for (int k = 0; k < reading; ++k) {
      // Numbering from 1000000 keeps these titles and URLs apart from those of the ordinary
      // bookmarks below that count. They carry a sync record whatever `synced` says.
      plist_t item = leaf(1000000 + k, true);
      plist_t entry = plist_new_dict();
      // The first argument is in seconds, so successive items are one second apart.
      plist_dict_set_item(entry, "DateAdded", plist_new_date(720000000 + k, 0));
      plist_dict_set_item(entry, "PreviewText", text(std::string(180, 'p') + std::to_string(k)));
      plist_dict_set_item(item, "ReadingList", entry);
      plist_t own = plist_new_dict();
      plist_dict_set_item(own, "neverFetchedMetadata", plist_new_bool(0));
      plist_dict_set_item(own, "siteName", text("Reference Site"));
      plist_dict_set_item(own, "imageURL", text(shaped_url(k) + ".jpg"));
      plist_dict_set_item(item, "ReadingListNonSync", own);
      plist_array_append_item(items, item);
    }
    plist_array_append_item(top, list("com.apple.ReadingList", items, -2));
  }
  // Once top is attached on the next line, this one owner releases the whole tree on return.
  const PlistOwned root{plist_new_dict()};
  plist_dict_set_item(root.value, "Children", top);
  plist_dict_set_item(root.value, "Title", text(""));
  plist_dict_set_item(root.value, "WebBookmarkFileVersion", plist_new_uint(1));
  plist_dict_set_item(root.value, "WebBookmarkType", text("WebBookmarkTypeList"));
  plist_dict_set_item(root.value, "WebBookmarkUUID", text("Root"));
  char* out = nullptr;
  std::uint32_t size = 0;
  if (binary) {
    plist_to_bin(root.value, &out, &size);
  } else {
    plist_to_xml(root.value, &out, &size);
  }
  // The length is passed explicitly because a binary plist contains zero bytes, at which a plain C
  // string would end. The string holds its own copy, so the library's buffer is freed right after.
  std::string bytes(out, size);
  std::free(out);
  return bytes;
}

}  // namespace doroze::testing
