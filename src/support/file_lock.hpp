#pragma once
// An exclusive advisory lock between processes: `flock` on a lock file beside the files it
// guards. Every process of this program that changes those files takes it first, reads their
// current content, and writes its change before letting go, so no process overwrites what
// another recorded. Released when the lock is destroyed (or the process ends).

#include <filesystem>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace doroze {

class ExclusiveFileLock {
 public:
  // Creates the lock file when it is missing (never through a symbolic link) and waits for the
  // lock as long as another process holds it.
  static Result<ExclusiveFileLock> acquire(const std::filesystem::path& lock_file);

 private:
  explicit ExclusiveFileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace doroze
