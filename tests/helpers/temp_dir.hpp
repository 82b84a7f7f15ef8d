#pragma once
// A fresh folder under the system temporary folder, removed with everything in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace doroze::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to the relative path `name`, creating folders on the way.
  std::filesystem::path write(std::string_view name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

// Points HOME and the XDG folders at a temporary folder for the life of the object.
class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string saved_home_, saved_xdg_;
  bool had_home_, had_xdg_;
};

// Runs a command line, capturing stdout and stderr; returns the exit status.
struct CommandOutput {
  int status = -1;
  std::string out;
  std::string err;
};
CommandOutput run_command(const std::string& command_line);

std::string read_file(const std::filesystem::path& path);

}  // namespace doroze::testing
