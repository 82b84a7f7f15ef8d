#pragma once
// The classes of HTML elements the feed code tells apart, in one place: what the HTML syntax
// says of an element (void, raw text, an end tag that may be left out), and what reading an
// article makes of it (headings, blocks, phrasing content, content that is never shown).

#include <gumbo.h>

#include <string_view>

namespace doroze::html {

// --- the syntax ---------------------------------------------------------------------------

// Elements that have no end tag and no content (br, img, hr, ...).
bool is_void_element(GumboTag tag);

// Elements whose content is text that is written as it is, never escaped (script, style, ...).
bool is_raw_text_element(GumboTag tag);

// Elements whose content is read as text, not markup, although character references in it are
// decoded (textarea, title).
bool is_escapable_raw_text_element(GumboTag tag);

// Elements whose end tag may be left out, the parser closing them when the next one starts (p,
// li, td, ...), and the document's html, head and body.
bool has_optional_end_tag(GumboTag tag);

// The element a tag name names (in any case); GUMBO_TAG_UNKNOWN for a name outside the list.
GumboTag tag_of_name(std::string_view name);

// --- reading an article ---------------------------------------------------------------------

// 1 to 6 for h1 to h6, else 0.
int heading_level(GumboTag tag);
inline bool is_heading(GumboTag tag) { return heading_level(tag) != 0; }

// Elements that stand as blocks of their own in an article's text (paragraphs, sections, table
// parts, ...), so the text before them ends a paragraph.
bool is_block_element(GumboTag tag);

// Phrasing content: the elements that flow within a line of text.
bool is_phrasing_element(GumboTag tag);

// The blocks that make a div holding them a container of blocks rather than a paragraph.
bool is_paragraph_breaking_block(GumboTag tag);

// Elements whose content has no place in an article's text: scripts, styles, embedded objects,
// form controls, media, the document's head.
bool is_unrendered_element(GumboTag tag);

}  // namespace doroze::html
