#pragma once
// What the library view and the file facts commands answer, built from the store's records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/store.hpp"
#include "support/json.hpp"

namespace doroze {

// The format id by the library's own short extension table (not the format registry's).
std::optional<std::string> format_id_from_extension(std::string_view path);

// The text after the last "\" or "/" (the whole path when it has neither).
std::string_view path_leaf_name(std::string_view path);

// A LibraryEntry: path, name, format_id, last_opened, open_count, pinned.
Json library_entry_json(const std::string& path, const DorozeMeta& meta);

// Facts the operating system keeps about a file.
struct OsFileMetadata {
  std::uint32_t size_bytes = 0;  // saturates at the u32 maximum for 4 GiB and more
  std::optional<std::string> created;
  std::optional<std::string> modified;
  std::vector<std::string> system_tags;
};

// Reads the attributes following symbolic links; a file that cannot be read gives size 0 and
// no times.
OsFileMetadata os_file_metadata(const std::string& path);

// A FileMetadata: the OS facts joined with the stored record.
Json combine_file_metadata(const OsFileMetadata& os, const DorozeMeta& meta);

}  // namespace doroze
