#pragma once
// What the library view and the file facts commands answer, built from the store's records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/store.hpp"
#include "support/codec.hpp"

namespace doroze {

// The format id by the library's own short extension table (not the format registry's).
std::optional<std::string> format_id_from_extension(std::string_view path);

// The text after the last "\" or "/" (the whole path when it has neither).
std::string_view path_leaf_name(std::string_view path);

struct LibraryEntry {
  std::string path;
  std::string name;
  std::optional<std::string> format_id;
  std::optional<std::string> last_opened;
  std::uint32_t open_count = 0;
  bool pinned = false;
};

constexpr auto describe(Of<LibraryEntry>) {
  using E = LibraryEntry;
  return record<E>("LibraryEntry", "metadata",
                   "A library entry for the frontend (recent or pinned doc).",
                   field("path", &E::path), field("name", &E::name),
                   field("format_id", &E::format_id), field("last_opened", &E::last_opened),
                   field("open_count", &E::open_count), field("pinned", &E::pinned));
}

// The entry of the stored record of `path`.
LibraryEntry library_entry(const std::string& path, const DorozeMeta& meta);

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

struct FileMetadata {
  std::uint32_t size_bytes = 0;
  std::optional<std::string> created;
  std::optional<std::string> modified;
  std::vector<std::string> system_tags;
  std::optional<std::string> last_opened;
  std::uint32_t open_count = 0;
  std::vector<std::string> doroze_tags;
};

constexpr auto describe(Of<FileMetadata>) {
  using F = FileMetadata;
  return record<F>("FileMetadata", "metadata",
                   "Combined file metadata from OS + Doroze-specific sources.",
                   field("size_bytes", &F::size_bytes), field("created", &F::created),
                   field("modified", &F::modified), field("system_tags", &F::system_tags),
                   field("last_opened", &F::last_opened), field("open_count", &F::open_count),
                   field("doroze_tags", &F::doroze_tags));
}

// The OS facts joined with the stored record.
FileMetadata combine_file_metadata(const OsFileMetadata& os, const DorozeMeta& meta);

}  // namespace doroze
