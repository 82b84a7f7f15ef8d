#pragma once
// Replacing a whole folder at once: the new content is built in a staging folder beside the
// target and swapped in with one rename, so a reader (or a process killed midway, or a full
// disk) sees the old folder or the new one, never a mix or none. The staging folder's name,
// ".<name>.partial-<pid>-<random>", is one only this program writes; listings skip names that
// begin with "." (see `is_staging_name`), and a staging folder left by a process that died is
// removed by the next replacement of the same folder.
//
// Nothing is followed out of the target: a symbolic link standing at the target's name is
// swapped out and deleted as a link, and the old content that is carried over is walked without
// following links (links and special files are not carried).

#include <filesystem>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace doroze {

class FolderReplacement {
 public:
  enum class OldContent {
    Kept,     // the staging folder starts with the old folder's files (hard links, no copy)
    Dropped,  // the staging folder starts empty
  };

  // Creates the target's missing parents and the staging folder. The target's last component
  // must be a plain name (not empty, "." or ".."), and no part of the path may hold a NUL.
  static Result<FolderReplacement> begin(const std::filesystem::path& target, OldContent old);

  FolderReplacement(FolderReplacement&& other) noexcept;
  FolderReplacement& operator=(FolderReplacement&&) = delete;
  // Removes the staging folder unless it was committed.
  ~FolderReplacement();

  // Where the new content is written.
  const std::filesystem::path& staging() const { return staging_; }
  const std::filesystem::path& target() const { return target_; }

  // Flushes the staging folder and the folders inside it (the files themselves are flushed
  // as they are written), swaps it in at the target and deletes the old content. The error is
  // the file system's text; the old folder is then untouched.
  Result<void> commit();

 private:
  FolderReplacement() = default;

  std::filesystem::path target_;
  std::filesystem::path parent_path_;
  std::filesystem::path staging_;
  UniqueFd parent_;
  bool committed_ = false;
};

// Whether a folder entry's name is one of the staging folders above (or any name that begins
// with "."): such entries are never articles.
bool is_staging_name(std::string_view name);

}  // namespace doroze
