#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace doroze::markdown {

// What the leading metadata block of a Markdown document says.
struct FrontmatterFields {
  std::optional<std::string> title;
  std::optional<std::string> date;
  std::optional<std::string> source;
  std::optional<std::string> author;
  std::vector<std::string> tags;
};

struct FrontmatterSplit {
  std::optional<FrontmatterFields> frontmatter;  // none when there is no block
  std::string_view body;                         // the text that is rendered
};

// Finds the block that opens with "---" (after optional white space) and
// closes at the first line feed followed by "---", and reads its fields.
// `text` must be valid UTF-8; `body` views into it.
FrontmatterSplit split_frontmatter(std::string_view text);

// Reads the fields of a block's text (between the two hyphen lines).
FrontmatterFields read_frontmatter_block(std::string_view block);

}  // namespace doroze::markdown
