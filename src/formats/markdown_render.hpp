#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace doroze::markdown {

struct Heading {
  unsigned level = 1;  // 1 to 6
  std::string text;    // plain text, not escaped
  std::string id;      // the id written into the heading's element
};

struct RenderedBody {
  std::string html;
  std::vector<Heading> headings;  // in document order
  // Where the document's own HTML (raw HTML blocks and inline HTML) was copied into `html`: byte
  // offsets, a start and an end for each run, in order, adjacent runs joined. Everything else
  // in `html` was written by the renderer.
  std::vector<std::size_t> raw_html;
};

// Renders a Markdown body (CommonMark with tables, footnotes, strikethrough,
// task lists and heading attributes) to HTML, writing every heading itself as
// <hN id="slug">text</hN> and collecting the headings. `body` must be valid
// UTF-8. Work and memory are linear in the size of the body.
// `writable`, when given, holds the same bytes as `body`, which may then be
// changed instead of copied (prepare_body).
RenderedBody render_body(std::string_view body, char* writable = nullptr);

// How headings are written by render_body_with.
enum class HeadingStyle {
  WithIds,  // <hN id="slug">plain text</hN>, a trailing attribute block removed
  Plain,    // <hN>inline HTML</hN>, everything kept as written (the export page)
};
RenderedBody render_body_with(std::string_view body, HeadingStyle style, char* writable = nullptr);

}  // namespace doroze::markdown
