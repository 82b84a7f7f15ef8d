#include "formats/markdown_frontmatter.hpp"

#include "support/frontmatter_value.hpp"
#include "support/trim.hpp"

namespace doroze::markdown {
namespace {

using text::trim;
using text::trim_start;

constexpr std::string_view kFence = "---";

std::vector<std::string> read_inline_list(std::string_view text) {
  while (!text.empty() && (text.front() == '[' || text.front() == ']')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '[' || text.back() == ']')) text.remove_suffix(1);
  std::vector<std::string> items;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = strip_outer_quotes(trim(text.substr(0, comma)));
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

// The value after "key:" when `line` starts with it.
std::optional<std::string_view> value_of(std::string_view line, std::string_view key) {
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') {
    return std::nullopt;
  }
  return line.substr(key.size() + 1);
}

}  // namespace

FrontmatterFields read_frontmatter_block(std::string_view block) {
  FrontmatterFields fields;
  // List items ("- value") add tags while they stand under a "tags:" line
  // that has no inline list.
  bool in_tag_list = false;
  for (std::size_t start = 0; start <= block.size();) {
    std::size_t end = block.find('\n', start);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);

    if (line.size() >= 2 && line[0] == '-' && line[1] == ' ') {
      if (in_tag_list) fields.tags.push_back(read_frontmatter_value(line.substr(2)));
      continue;
    }
    in_tag_list = false;
    if (auto v = value_of(line, "title")) {
      fields.title = read_frontmatter_value(*v);
    } else if (auto v = value_of(line, "date")) {
      fields.date = read_frontmatter_value(*v);
    } else if (auto v = value_of(line, "fetched")) {
      if (!fields.date) fields.date = read_frontmatter_value(*v);
    } else if (auto v = value_of(line, "source")) {
      fields.source = read_frontmatter_value(*v);
    } else if (auto v = value_of(line, "author")) {
      fields.author = read_frontmatter_value(*v);
    } else if (auto v = value_of(line, "tags")) {
      const std::string_view rest = trim(*v);
      if (!rest.empty() && rest.front() == '[') {
        fields.tags = read_inline_list(rest);
      } else {
        in_tag_list = rest.empty();
      }
    }
  }
  return fields;
}

FrontmatterSplit split_frontmatter(std::string_view text) {
  const std::string_view rest = trim_start(text);
  if (rest.size() < kFence.size() || rest.substr(0, kFence.size()) != kFence)
    return {std::nullopt, text};
  const std::string_view after_open = rest.substr(kFence.size());
  const std::size_t close = after_open.find("\n---");
  if (close == std::string_view::npos) return {std::nullopt, text};
  const std::string_view block = trim(after_open.substr(0, close));
  return {read_frontmatter_block(block), after_open.substr(close + 4)};
}

}  // namespace doroze::markdown
