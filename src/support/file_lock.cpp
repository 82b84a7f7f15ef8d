/*
 * Turns an open descriptor into a held lock: open, block in flock, then move the descriptor into
 * the result.
 */
#include "support/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "support/files.hpp"

namespace doroze {

Result<ExclusiveFileLock> ExclusiveFileLock::acquire(const std::filesystem::path& lock_file) {
  UniqueFd fd(
      ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (fd.get() < 0) return fail(os_error(errno));
  while (::flock(fd.get(), LOCK_EX) != 0) {
    // A signal caught during the wait gives EINTR, which is no failure, so the loop waits again.
    if (errno != EINTR) return fail(os_error(errno));
  }
  return ExclusiveFileLock(std::move(fd));
}

}  // namespace doroze
