#pragma once
// Where the Claude Code tool keeps readable Markdown under ~/.claude: the plans folder and the
// projects' memory folders, with the number of Markdown entries in each.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {

struct ClaudeProjectMemory {
  std::string name;
  std::string path;
  std::uint32_t doc_count = 0;

  bool operator==(const ClaudeProjectMemory&) const = default;
};

constexpr auto describe(Of<ClaudeProjectMemory>) {
  using M = ClaudeProjectMemory;
  return record<M>("ClaudeProjectMemory", "config", "", field("name", &M::name),
                   field("path", &M::path), field("doc_count", &M::doc_count));
}

struct ClaudeDocsInfo {
  bool available = false;
  std::string plans_path;
  std::uint32_t plans_count = 0;
  std::vector<ClaudeProjectMemory> memories;

  bool operator==(const ClaudeDocsInfo&) const = default;
};

constexpr auto describe(Of<ClaudeDocsInfo>) {
  using I = ClaudeDocsInfo;
  return record<I>("ClaudeDocsInfo", "config", "", field("available", &I::available),
                   field("plans_path", &I::plans_path), field("plans_count", &I::plans_count),
                   field("memories", &I::memories));
}

// A project folder's name ("-home-ana-code-atlas") as the sidebar shows it ("code/atlas").
std::string claude_project_display_name(std::string_view folder_name);

// Looks at <home>/.claude; only lists folders, never opens a file.
ClaudeDocsInfo detect_claude_docs_in(const std::filesystem::path& home);

// The same for the user's home folder; "No home directory" when there is none.
Result<ClaudeDocsInfo> detect_claude_docs();

}  // namespace doroze
