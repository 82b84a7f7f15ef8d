#include "config/claude_docs.hpp"

#include <system_error>

#include "support/folders.hpp"
#include "support/name_text.hpp"

namespace doroze {
namespace fs = std::filesystem;

namespace {

std::string_view strip_leading_hyphens(std::string_view s) {
  while (!s.empty() && s.front() == '-') s.remove_prefix(1);
  return s;
}

std::vector<std::string_view> split_hyphens(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dash = s.find('-');
    parts.push_back(s.substr(0, dash));
    if (dash == std::string_view::npos) return parts;
    s.remove_prefix(dash + 1);
  }
}

std::string join_slash(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// The extension is what follows the last dot, unless that dot opens the name; case-sensitive.
bool is_markdown_name(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "md";
}

// Markdown entries directly in `dir` (folders named *.md count too); 0 when it cannot be listed.
// A name that cannot reach the page is not counted: the folder's listing leaves it out.
std::uint32_t count_markdown(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  std::uint32_t count = 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (is_markdown_name(name) && name_can_travel(name)) ++count;
  }
  return count;
}

}  // namespace

std::string claude_project_display_name(std::string_view folder_name) {
  std::string_view rest = strip_leading_hyphens(folder_name);
  constexpr std::string_view kUsers = "Users-";
  if (rest.starts_with(kUsers)) {
    rest.remove_prefix(kUsers.size());
    // Then the user's name and its separator, when a separator follows.
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
      rest.remove_prefix(dash + 1);
    }
  }
  rest = strip_leading_hyphens(rest);
  const std::vector<std::string_view> parts = split_hyphens(rest);
  if (parts.size() <= 2) return join_slash(parts);

  std::vector<std::string_view> kept;
  for (const std::string_view part : parts) {
    if (part != "worktrees" && part != ".claude" && part != "claude") kept.push_back(part);
  }
  if (kept.size() > 2) kept.erase(kept.begin(), kept.end() - 2);
  return join_slash(kept);
}

ClaudeDocsInfo detect_claude_docs_in(const fs::path& home) {
  ClaudeDocsInfo info;
  const fs::path claude = home / ".claude";
  std::error_code ec;
  const fs::file_status status = fs::status(claude, ec);
  if (ec || !fs::exists(status)) return info;
  // A folder whose path is not UTF-8 cannot be shown as it is, and must not be shown as another.
  const fs::path plans = claude / "plans";
  auto plans_text = travelling_path(plans);
  if (!plans_text) return info;

  info.available = true;
  info.plans_path = std::move(*plans_text);
  info.plans_count = count_markdown(plans);

  fs::directory_iterator projects(claude / "projects", ec);
  if (ec) return info;
  for (const fs::directory_iterator end; projects != end; projects.increment(ec)) {
    const fs::path memory = projects->path() / "memory";
    auto memory_text = travelling_path(memory);
    if (!memory_text) continue;
    const std::uint32_t count = count_markdown(memory);
    if (count == 0) continue;
    info.memories.push_back({claude_project_display_name(projects->path().filename().native()),
                             std::move(*memory_text), count});
  }
  return info;
}

Result<ClaudeDocsInfo> detect_claude_docs() {
  const auto home = home_dir();
  if (!home) return fail("No home directory");
  return detect_claude_docs_in(*home);
}

}  // namespace doroze
