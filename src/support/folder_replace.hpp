#pragma once
// Replacing a whole folder at once: the new content is built in a staging folder beside the
// target and swapped in with one rename, so a reader (or a process killed midway, or a full
// disk) sees the old folder or the new one, never a mix or none. The staging folder's name,
// ".<name>.partial-<pid>-<random>" (support/staging_names.hpp), is one only this program
// writes; listings skip names that begin with "." (see `is_staging_name`), and a staging folder
// left by a process that died is removed by the next replacement of the same folder.
//
// Nothing is followed out of the target: the replacement works in an open parent folder (no
// path is looked up again once it has begun), a symbolic link standing at the target's name is
// swapped out and deleted as a link, and the old content that is carried over is walked without
// following links (links and special files are not carried).

#include <filesystem>
#include <string>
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

  // Replaces the entry `name` (a plain name: not empty, "." or "..", no "/" or NUL) of the open
  // folder `parent_fd`, which the replacement keeps open (a copy of the descriptor).
  static Result<FolderReplacement> begin_at(int parent_fd, std::string_view name, OldContent old);

  // The same for a path: its missing parents are made and its parent opened first.
  static Result<FolderReplacement> begin(const std::filesystem::path& target, OldContent old);

  FolderReplacement(FolderReplacement&& other) noexcept;
  FolderReplacement& operator=(FolderReplacement&&) = delete;
  // Removes the staging folder unless it was committed.
  ~FolderReplacement();

  // The staging folder, open: the new content is written relative to it.
  int staging_fd() const { return staging_fd_.get(); }
  // Its path, for a replacement begun from a path.
  std::filesystem::path staging() const { return parent_path_ / staging_name_; }

  // Flushes every file and folder of the staging tree to disk, so that a commit right after
  // only swaps (a caller holding a lock around the commit flushes first, and writes nothing
  // more). The error is the file system's text.
  Result<void> flush();

  // Flushes the staging tree (unless it was flushed already), swaps it in at the target and
  // deletes the old content, then flushes the parent folder so the swap is on disk. The error is
  // the file system's text; the old folder is then untouched.
  Result<void> commit();

  // The commit in its two steps, for a caller that holds a lock around the swap only: the swap
  // (what the commit does before the parent's flush, with its errors), then the parent's flush
  // once the lock is let go. A crash between the two leaves the old folder or the new one.
  Result<void> swap_in();
  void sync_parent();

 private:
  FolderReplacement() = default;

  UniqueFd parent_;
  std::string name_;
  std::string staging_name_;
  UniqueFd staging_fd_;
  std::filesystem::path parent_path_;  // for staging() only
  bool flushed_ = false;
  bool committed_ = false;
};

// Whether a folder entry's name is one of the staging folders above (or any name that begins
// with "."): such entries are never articles.
bool is_staging_name(std::string_view name);

// Writes `bytes` as the file `name` of a staging folder (or a folder inside one). No reader sees
// the folder before the commit swaps it in whole, so the file needs no temporary and no rename:
// its writing to disk begins here, and the flush before the swap waits for it together with the
// other files and every folder of the staging tree. Whatever stands at the name is unlinked first,
// never written through, as a staging folder's files can be hard links of the old folder's. The
// error is the system's description.
Result<void> write_staged_file_at(int folder_fd, std::string_view name, std::string_view bytes);

}  // namespace doroze
