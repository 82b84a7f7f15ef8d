/*
 * Gives tests a private folder, a private home and a way to run shell commands and read what they
 * print. ScopedHome and run_command both build on TempDir, so their files vanish with the object
 * or the call. ScopedHome changes the environment of the whole process.
 */
#include "helpers/temp_dir.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace doroze::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "doroze-test-XXXXXX").string();
  // mkdtemp replaces the X's inside `pattern` itself, so the string holds the real folder name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests plant unreadable folders: make everything removable first.
  [[maybe_unused]] const int rc =
      std::system(("chmod -R u+rwx '" + path_.string() + "' 2>/dev/null").c_str());
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(std::string_view name, std::string_view content) const {
  const fs::path p = path_ / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

ScopedHome::ScopedHome() {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  had_home_ = home != nullptr;
  had_xdg_ = xdg != nullptr;
  // Copied before setenv, which may invalidate the pointer getenv gave.
  if (home) saved_home_ = home;
  if (xdg) saved_xdg_ = xdg;
  ::setenv("HOME", dir_.path().c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
}

ScopedHome::~ScopedHome() {
  if (had_home_)
    ::setenv("HOME", saved_home_.c_str(), 1);
  else
    ::unsetenv("HOME");
  if (had_xdg_)
    ::setenv("XDG_CONFIG_HOME", saved_xdg_.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

CommandOutput run_command(const std::string& command_line) {
  TempDir scratch;
  const auto out_file = scratch.path() / "out";
  const auto err_file = scratch.path() / "err";
  // The redirections end the text, so in a list of commands they bind to the last one.
  const std::string full =
      command_line + " >'" + out_file.string() + "' 2>'" + err_file.string() + "' </dev/null";
  const int raw = std::system(full.c_str());
  CommandOutput result;
  // A shell ended by a signal has no exit status and gives -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace doroze::testing
