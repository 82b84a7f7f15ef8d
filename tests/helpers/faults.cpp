/*
 * Provides faults for tests of saving: a tiny file system that can be filled up, and a process
 * killed in the middle of its saves. It also lists a folder, so a test can see which files are
 * there.
 */
#include "helpers/faults.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace doroze::testing {

SmallDisk::SmallDisk(std::size_t kib) {
  const std::string options = "size=" + std::to_string(kib) + "k";
  // Mounting can be refused, for example without the needed privilege. The constructor does not
  // throw then; it keeps the reason in why_, and mounted_ is set only on success.
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH detaches the mount even while files on it are open. This runs before the member
  // dir_ is destroyed.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

// Writes 4096-byte blocks until one fails, then single bytes. If the file cannot be opened, both
// loops are skipped and the path is returned all the same.
std::filesystem::path SmallDisk::fill() const {
  const std::filesystem::path filler = dir_.path() / "filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  static const char zeros[4096] = {};
  while (fd >= 0 && ::write(fd, zeros, sizeof zeros) > 0) {
  }
  // The last pages may still take a few bytes.
  while (fd >= 0 && ::write(fd, zeros, 1) > 0) {
  }
  if (fd >= 0) ::close(fd);
  return filler;
}

std::vector<std::string> file_names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator gives no fixed order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void kill_while_saving(int rounds, const std::function<void()>& save,
                       const std::function<void(int round)>& check) {
  // The delay depends only on the round: 3000 microseconds in round 0, 10919 in round 1, and never
  // more than 42999.
  for (int round = 0; round < rounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop by itself, so it cannot run on into the rest of the test.
      for (;;) save();
    }
    // From a few milliseconds to a few tens: kills land before, in and after the writes.
    ::usleep(static_cast<useconds_t>(3000 + (round * 7919) % 40000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been waited for by now, so `check` sees files that it can no longer change.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself";
    check(round);
  }
}

}  // namespace doroze::testing
