#include "tree/file_preview.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/unique_fd.hpp"
#include "support/utf8.hpp"
#include "tree/preview.hpp"

namespace doroze {
namespace {

// Sparse files: holes read as zero bytes, which are valid UTF-8, so they need not be read at
// all. Worth a look only for large files that occupy fewer blocks than their size.
bool worth_skipping_holes(const struct stat& st) {
  return st.st_size > (1 << 20) && st.st_blocks * 512 < st.st_size;
}

}  // namespace

std::optional<std::string> read_file_preview(int dir_fd, const char* name, unsigned char d_type,
                                             std::vector<char>& buffer) {
  int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (d_type == DT_REG) {
    // Listed as a regular file: a swap for a link since the listing is not followed.
    flags |= O_NOFOLLOW;
  } else {
    // Devices, FIFOs and sockets are never opened: opening some of them has effects.
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  }
  UniqueFd fd(::openat(dir_fd, name, flags));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

  Utf8StreamValidator utf8;
  PreviewPrefix prefix;
  const bool sparse = worth_skipping_holes(st);
  off_t position = 0;
  off_t data_end = -1;  // where the current run of data ends, when holes are skipped
  for (;;) {
    if (sparse && prefix.complete() && data_end < 0) {
      const off_t hole = ::lseek(fd.get(), position, SEEK_HOLE);
      if (hole < 0) return std::nullopt;
      if (hole == position) {
        // A hole ends any character being decoded, as its first zero byte would.
        if (!utf8.feed(std::string_view("\0", 1))) return std::nullopt;
        const off_t data = ::lseek(fd.get(), hole, SEEK_DATA);
        if (data < 0) {
          if (errno == ENXIO) break;  // the file ends in the hole
          return std::nullopt;
        }
        position = data;
        continue;
      }
      data_end = hole;
      if (::lseek(fd.get(), position, SEEK_SET) < 0) return std::nullopt;
    }
    std::size_t want = buffer.size();
    if (data_end >= 0 && static_cast<off_t>(want) > data_end - position) {
      want = static_cast<std::size_t>(data_end - position);
    }
    const ssize_t n = ::read(fd.get(), buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    if (!prefix.complete()) prefix.feed(chunk);
    if (!utf8.feed(chunk)) return std::nullopt;
    position += n;
    if (data_end >= 0 && position >= data_end) data_end = -1;
    // A regular file answers short only at its end.
    if (!sparse && static_cast<std::size_t>(n) < want && position >= st.st_size) break;
  }
  if (!utf8.finish()) return std::nullopt;
  return preview_from_prefix(prefix.bytes());
}

}  // namespace doroze
