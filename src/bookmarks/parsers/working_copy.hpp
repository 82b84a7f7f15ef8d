#pragma once
// A private copy of a browser database, so that the browser's own file is never opened and the
// reader never trips over the browser's locks.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace doroze {

inline constexpr std::string_view kFirefoxCopyName = "doroze_firefox_bookmarks.sqlite";

// The per-user folder the copy lives in: "doroze-<uid>" inside `temp_root`.
std::filesystem::path private_work_folder(const std::filesystem::path& temp_root);

// Owns the copy of one database and its write-ahead log, and holds the folder's lock so that no
// other read (of this or another process) uses the same names meanwhile. The copy and every side
// file SQLite may leave beside it are deleted when the object goes, on every path.
class WorkingCopy {
 public:
  // Makes (or checks) the private folder, takes its lock, and copies `source` and, when it
  // exists, `source`-wal. Error texts are the file system's own.
  static Result<WorkingCopy> make(const std::filesystem::path& source,
                                  const std::filesystem::path& temp_root);

  WorkingCopy(WorkingCopy&& other) noexcept = default;
  WorkingCopy& operator=(WorkingCopy&&) = delete;
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;
  ~WorkingCopy();

  // The copy's path, to hand to SQLite.
  const std::filesystem::path& path() const { return path_; }
  // What was copied: the database and its write-ahead log together.
  std::uint64_t bytes() const { return bytes_; }

 private:
  WorkingCopy(int folder_fd, int lock_fd, std::filesystem::path path);
  void remove_files() const;

  UniqueFd folder_fd_;
  UniqueFd lock_fd_;  // held while the copy exists; closing it releases the lock
  std::filesystem::path path_;
  std::uint64_t bytes_ = 0;
};

}  // namespace doroze
