/*
 * Builds the library's answers about a file from its path, its stored record and the operating
 * system's attributes. The path alone gives the name and format id; statx gives size and times,
 * which are then joined with the stored tags and open history.
 */
#include "metadata/library.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <limits>
#include <utility>

#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/time_text.hpp"

namespace doroze {

namespace {

// Whole seconds since 1970; earlier moments are written as 1970 itself.
std::string moment_text(const struct statx_timestamp& t) {
  return rfc3339_utc(t.tv_sec < 0 ? 0 : t.tv_sec, 0, UtcZone::NumericOffset);
}

}  // namespace

std::optional<std::string> format_id_from_extension(std::string_view path) {
  // Searches the whole path, so "/a.d/notes" yields "d/notes", which matches no entry and gives no
  // format. Case is ignored: "README.MD" is markdown.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string ext = ascii_lower(path.substr(dot + 1));
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> table{{
      {"c", "code"},
      {"h", "code"},
      {"rs", "code"},
      {"js", "code"},
      {"ts", "code"},
      {"py", "code"},
      {"go", "code"},
      {"rb", "code"},
      {"kt", "code"},
      {"cpp", "code"},
      {"swift", "code"},
      {"md", "markdown"},
      {"markdown", "markdown"},
      {"txt", "plaintext"},
      {"text", "plaintext"},
      {"csv", "csv"},
      {"tsv", "csv"},
      {"json", "json"},
      {"yml", "yaml"},
      {"yaml", "yaml"},
      {"ini", "ini"},
      {"cfg", "ini"},
      {"fountain", "fountain"},
  }};
  for (const auto& [extension, id] : table) {
    if (ext == extension) return std::string(id);
  }
  return std::nullopt;
}

std::string_view path_leaf_name(std::string_view path) {
  // A path ending in a separator gives an empty name.
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

LibraryEntry library_entry(const std::string& path, const DorozeMeta& meta) {
  // Filled by position, so the order must follow the fields of LibraryEntry.
  return {path,
          std::string(path_leaf_name(path)),
          format_id_from_extension(path),
          meta.last_opened,
          meta.open_count,
          meta.pinned};
}

OsFileMetadata os_file_metadata(const std::string& path) {
  OsFileMetadata out;
  // c_str() would end at the NUL and ask about a different, shorter path.
  if (holds_nul(path)) return out;  // no file has such a name
  struct statx st {};
  if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_SIZE | STATX_MTIME | STATX_BTIME,
              &st) != 0) {
    return out;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Clamped before the cast, which would otherwise wrap: 5 GiB would read as 1 GiB.
  out.size_bytes = static_cast<std::uint32_t>(st.stx_size > kMax ? kMax : st.stx_size);
  out.modified = moment_text(st.stx_mtime);
  // Not every file system records a birth time; without one the creation time is unknown.
  if (st.stx_mask & STATX_BTIME) out.created = moment_text(st.stx_btime);
  return out;
}

FileMetadata combine_file_metadata(const OsFileMetadata& os, const DorozeMeta& meta) {
  // Also by position: created and modified share a type, so swapping them would still compile.
  return {os.size_bytes,    os.created,      os.modified, os.system_tags,
          meta.last_opened, meta.open_count, meta.tags};
}

}  // namespace doroze
