#pragma once
// The directory tree scan: the viewable documents below one folder, as the file tree shows them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {

class FormatRegistry;
struct DorozeConfig;

struct TreeNode {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::vector<TreeNode> children;        // folders only, never empty
  std::optional<std::string> format_id;  // files only
  std::optional<std::string> preview;    // files only; none when not readable as text
};

constexpr auto describe(Of<TreeNode>) {
  using N = TreeNode;
  return record<N>(
      "TreeNode", "tree", "A node in the directory tree. Files include their detected format.",
      field("name", &N::name), field("path", &N::path), field("is_dir", &N::is_dir),
      field("children", &N::children), field("format_id", &N::format_id),
      field("preview", &N::preview, "First ~200 chars of the file for thumbnail preview."));
}

// Whether the configured folder `folder` contains `path` (or is it), component by component:
// "/" and "\" both separate, empty and "." components count for nothing, a drive letter is
// compared without regard to case, every other component exactly.
bool folder_contains(std::string_view folder, std::string_view path);

// The format ids enabled for `path`: those of the first configured folder that contains it,
// else the global defaults.
std::vector<std::string> effective_formats(const DorozeConfig& config, std::string_view path);

// The listed content of `folder`: folders first, then files, each group by the bytes of the
// names; hidden and build folders skipped, links never followed, folders without listed
// content left out. A name that is not UTF-8 is left out with everything below it, with one
// line on stderr: it cannot reach the page as it stands, and must not read as another name. Fails
// only when `folder` itself cannot be listed; a subfolder that cannot be listed is left out, and so
// is everything more than 256 folders below `folder` (the tree is shown by recursion over its
// levels). Linear in the number of entries, whatever the depth.
Result<std::vector<TreeNode>> build_tree(const std::string& folder, const FormatRegistry& registry,
                                         const std::vector<std::string>& enabled);

}  // namespace doroze
