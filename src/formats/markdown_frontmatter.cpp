/*
 * Separates the metadata block from a Markdown text and reads its lines in one pass into fields;
 * without a block the whole text is the body. When a title, date, source or author line is
 * repeated, the last one wins.
 */
#include "formats/markdown_frontmatter.hpp"

#include "support/frontmatter_block.hpp"
#include "support/frontmatter_value.hpp"
#include "support/trim.hpp"

namespace doroze::markdown {

FrontmatterFields read_frontmatter_block(std::string_view block) {
  FrontmatterFields fields;
  // List items ("- value") add tags while they stand under a "tags:" line
  // that has no inline list.
  bool in_tag_list = false;
  for (const FrontmatterLine& line : frontmatter_lines(block)) {
    if (line.list_item) {
      if (in_tag_list) fields.tags.push_back(read_frontmatter_value(line.rest));
      continue;
    }
    // Ends the list at any other line, so items under a later key do not become tags.
    in_tag_list = false;
    if (line.key == "title") {
      fields.title = read_frontmatter_value(line.rest);
    } else if (line.key == "date") {
      fields.date = read_frontmatter_value(line.rest);
    } else if (line.key == "fetched") {
      // Fills in only while no date is set; a later date line still replaces it, so date wins in
      // either order.
      if (!fields.date) fields.date = read_frontmatter_value(line.rest);
    } else if (line.key == "source") {
      fields.source = read_frontmatter_value(line.rest);
    } else if (line.key == "author") {
      fields.author = read_frontmatter_value(line.rest);
    } else if (line.key == "tags") {
      // An inline list replaces the tags read so far, an empty rest lets the items below add to
      // them, and other text, as in "tags: a", adds none.
      const std::string_view rest = text::trim(line.rest);
      if (rest.starts_with('['))
        fields.tags = read_frontmatter_list(rest);
      else
        in_tag_list = rest.empty();
    }
  }
  return fields;
}

FrontmatterSplit split_frontmatter(std::string_view text) {
  const auto found = find_frontmatter_block(text);
  if (!found) return {std::nullopt, text};
  return {read_frontmatter_block(found->block), found->body};
}

}  // namespace doroze::markdown
