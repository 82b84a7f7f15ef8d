/*
 * Cuts a leading metadata block off a text and splits it into keys and list items, all as views
 * that live only as long as the caller's text.
 */
#include "support/frontmatter_block.hpp"

#include "support/text.hpp"
#include "support/trim.hpp"

namespace doroze {

std::optional<FrontmatterBlock> find_frontmatter_block(std::string_view text) {
  constexpr std::string_view kFence = "---";
  const std::string_view rest = text::trim_start(text);
  if (!rest.starts_with(kFence)) return std::nullopt;
  const std::string_view after_open = rest.substr(kFence.size());
  const std::size_t close = after_open.find("\n---");
  if (close == std::string_view::npos) return std::nullopt;
  // For "---\na: 1\n---\nBody" the block is "a: 1" and the body "\nBody", its line feed kept.
  return FrontmatterBlock{text::trim(after_open.substr(0, close)), after_open.substr(close + 4)};
}

std::vector<FrontmatterLine> frontmatter_lines(std::string_view block) {
  std::vector<FrontmatterLine> lines;
  text::Lines all(block);
  while (const auto next = all.next()) {
    const std::string_view line = text::trim(*next);
    // Tested before the colon, so "- a: b" stays one item.
    if (line.starts_with("- ")) {
      lines.push_back({{}, line.substr(2), true});
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) continue;
    lines.push_back({line.substr(0, colon), line.substr(colon + 1), false});
  }
  return lines;
}

}  // namespace doroze
