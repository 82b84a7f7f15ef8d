#pragma once
// The document commands: opening a file and the welcome document. Rows of the command table
// (commands/command_table.hpp); the bodies are in files.cpp.

#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "commands/schema.hpp"
#include "formats/parsed_content.hpp"

namespace doroze::commands {

using S = StateKey;

struct OpenFile {
  static constexpr std::string_view name = "open_file";
  static constexpr std::string_view doc =
      "Open and parse a file, auto-detecting its format from the extension.";
  static constexpr StateKeys states{S::Registry};
  using Answer = ParsedContent;
  static constexpr auto arguments() { return std::tuple{argument("path", &OpenFile::path)}; }
  std::string path;
};

struct OpenWelcome {
  static constexpr std::string_view name = "open_welcome";
  static constexpr std::string_view doc =
      "Ensure the Raridar directory exists with the welcome doc.\n"
      "Returns the path to the Raridar directory and the welcome file.";
  static constexpr StateKeys states{S::Registry};
  using Answer = std::pair<std::string, ParsedContent>;
};

}  // namespace doroze::commands
