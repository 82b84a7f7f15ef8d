#pragma once
// Faults a store must survive, made real: a small disk that fills up, and a process killed
// while it saves.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "helpers/temp_dir.hpp"

namespace doroze::testing {

// A tmpfs of `kib` KiB mounted on a fresh folder, unmounted again with the object. Mounting
// needs the privilege to; where it is missing, mounted() is false and why() says so.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t kib);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  // Writes a file of zero bytes until the disk is full; answers its path.
  std::filesystem::path fill() const;

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// The names in a folder, sorted.
std::vector<std::string> file_names_in(const std::filesystem::path& folder);

// Runs `save` over and over in a child process and kills it (SIGKILL) after a varying while,
// `rounds` times; after each kill `check` looks at what the killed save left.
void kill_while_saving(int rounds, const std::function<void()>& save,
                       const std::function<void(int round)>& check);

}  // namespace doroze::testing
