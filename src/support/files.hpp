#pragma once
// File helpers shared by every store: whole-file reads, atomic replacement, and keeping an
// unreadable stored file aside before it is overwritten.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace doroze {

// "No such file or directory (os error 2)".
std::string os_error(int errnum);

// Whether a path text holds a NUL: such a path names no file, and the system would take it cut
// short at the NUL (so "/etc/passwd\0.md" would read /etc/passwd). Every path from outside is
// refused with EINVAL when it holds one.
bool holds_nul(std::string_view path);

// Writes all of `bytes` to `fd`, retrying short and interrupted writes; false with errno set
// on failure.
bool write_all(int fd, std::string_view bytes);

// A regular file opened for reading, and its size when it was opened.
struct OpenedFile {
  UniqueFd fd;
  std::size_t size = 0;
};

// Opens a path for reading only when it names a regular file: a directory, FIFO, socket or
// device is refused at once (never read), so it cannot hang or read forever.
Result<OpenedFile> open_regular_file(const std::filesystem::path& path);

// Reads up to `size` bytes from the start of an opened file (fewer when it ends sooner).
Result<std::string> read_up_to(int fd, std::size_t size);

// Reads a whole regular file as open_regular_file opens it, up to the size seen at open.
Result<std::string> read_regular_file(const std::filesystem::path& path);

// The text of the small file `name` of the open folder `dir_fd` (one of the program's own
// records), read without following a link; none when it is no regular file, holds more than
// `most` bytes, cannot be read or is not valid UTF-8.
std::optional<std::string> read_small_text_at(int dir_fd, std::string_view name, std::size_t most);

// The size of the pieces a file is read in: large enough that the calls cost little, small
// enough to stay in the processor's cache while a piece is looked at.
inline constexpr std::size_t kReadPieceSize = 256 * 1024;

// Hands the bytes of an opened file, from its start up to `size` (fewer when it ends sooner),
// to `take` in pieces read one after another into `buffer`; stops early when `take` answers
// false. A file of any length is read without being held whole.
Result<void> read_in_pieces(int fd, std::size_t size, std::span<char> buffer,
                            const std::function<bool(std::string_view)>& take);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and renames it over
// `path`, so a reader sees either the old or the new content, never a torn file. A plain file
// (no link, no second name) that already holds exactly these bytes is left as it is.
Result<void> atomic_replace(const std::filesystem::path& path, std::string_view bytes);

// As atomic_replace, for the file `name` in the open folder `dir_fd` (so a folder that was
// checked stays the one written). The rename replaces whatever holds the name, link or not;
// callers that must not replace a link look first.
Result<void> atomic_replace_at(int dir_fd, std::string_view name, std::string_view bytes);

// Creates `path` holding `bytes` only when nothing (file, folder or symlink) has that name.
// The name appears with its whole content at once, so a reader never sees a half-written file
// and two callers never both write it. Answers whether this call wrote it; the error is the
// system's description.
Result<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes);

// Whether a file name is one of the temporary files the replacements above write
// (".<name>.tmp-" and eight hex digits). A replacement first removes those of its file that no
// save is writing any more (a save that was killed leaves its temporary file behind).
bool is_temporary_file_name(std::string_view name);

// An exclusive advisory lock (flock) on "<path>.lock", held while the object lives: processes
// that change the same stored file take it around reading, changing and replacing the file,
// so none overwrites what another recorded.
class FileLock {
 public:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};
Result<FileLock> lock_beside(const std::filesystem::path& path);

// Replaces the file at a path the user chose, as atomic_replace does, but as a user expects
// of saving over a file: a symbolic link is followed to the file it names (the link itself
// stays), and a file that exists keeps its permission bits.
Result<void> replace_chosen_file(const std::filesystem::path& path, std::string_view bytes);

// Renames an existing file that failed to load to "<name>.invalid-<UTC stamp>" and says so on
// stderr, so the next save does not destroy what the user had.
void keep_invalid_aside(const std::filesystem::path& path);
// The same for the file `name` in the open folder `dir_fd`; `shown_path` names it on stderr.
void keep_invalid_aside_at(int dir_fd, std::string_view name, std::string_view shown_path);

}  // namespace doroze
