/*
 * Splits the frontmatter off a Markdown text, renders the remaining body to HTML and gathers both,
 * with the headings as table of contents, into one content value.
 */
#include "formats/markdown.hpp"

#include <utility>

#include "formats/markdown_frontmatter.hpp"
#include "formats/markdown_render.hpp"
#include "support/utf8.hpp"

namespace doroze {

Result<ParsedContent> parse_markdown(std::string_view text, char* writable) {
  markdown::FrontmatterSplit split = markdown::split_frontmatter(text);
  // Shifted by the body's offset so both pointers name the same byte: a body starting at byte 40
  // goes with writable + 40.
  markdown::RenderedBody rendered = markdown::render_body(
      split.body, writable ? writable + (split.body.data() - text.data()) : nullptr);

  MarkdownContent content;
  // Must run before the next line moves the HTML away.
  content.raw_html = utf16_offsets(rendered.html, rendered.raw_html);
  content.html = std::move(rendered.html);
  content.toc.reserve(rendered.headings.size());
  for (markdown::Heading& heading : rendered.headings) {
    content.toc.push_back(TocEntry{heading.level, std::move(heading.text), std::move(heading.id)});
  }
  if (split.frontmatter) {
    markdown::FrontmatterFields& fields = *split.frontmatter;
    content.frontmatter =
        Frontmatter{std::move(fields.title), std::move(fields.date), std::move(fields.tags),
                    std::move(fields.source), std::move(fields.author)};
  }
  return ParsedContent{std::move(content)};
}

}  // namespace doroze
