#pragma once
// The directory tree scan of one library folder. Rows of the command table
// (commands/command_table.hpp); the bodies are in tree.cpp.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/schema.hpp"
#include "tree/scan.hpp"

namespace doroze::commands {

using S = StateKey;

struct ScanDirectory {
  static constexpr std::string_view name = "scan_directory";
  static constexpr std::string_view doc =
      "Scan a directory and return a tree of viewable files.\n"
      "Respects per-directory and global format filtering from config.";
  static constexpr StateKeys states{S::Registry, S::Config};
  using Answer = std::vector<TreeNode>;
  static constexpr auto arguments() { return std::tuple{argument("path", &ScanDirectory::path)}; }
  std::string path;
};

}  // namespace doroze::commands
