#pragma once
// The metadata block at the head of a Markdown document or a stored article, found and split
// into lines by one rule for every reader: a block opens with "---" (after optional white
// space) and closes at the first line feed followed by "---"; each line is trimmed of white
// space (a carriage return before its line feed goes with it) and read as "key: value" or, when
// it begins with "- ", as a list item. Values are read by support/frontmatter_value.hpp.

#include <optional>
#include <string_view>
#include <vector>

namespace doroze {

struct FrontmatterBlock {
  std::string_view block;  // between the hyphen lines, trimmed
  std::string_view body;   // everything after the closing "---"
};

// `text` must be valid UTF-8; the views point into it.
std::optional<FrontmatterBlock> find_frontmatter_block(std::string_view text);

struct FrontmatterLine {
  std::string_view key;   // before the first colon, as written; empty for a list item
  std::string_view rest;  // after the colon (or after "- "), untrimmed
  bool list_item = false;
};

// The lines that are a key and its value, or a list item; every other line is left out. `block`
// must be valid UTF-8.
std::vector<FrontmatterLine> frontmatter_lines(std::string_view block);

}  // namespace doroze
