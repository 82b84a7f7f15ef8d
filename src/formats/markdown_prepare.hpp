#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace doroze::markdown {

// The Markdown library knows no footnotes. The renderer recognises them in
// its text: "[^label]" is a reference when the label is defined, and a
// paragraph that begins with "[^label]:" is a definition. Where the library
// would take such a definition for a link definition ("[^1]: word"), the "["
// of that definition is replaced by this byte before the library runs, so
// that it sees plain text. The byte never occurs in valid UTF-8, so it is
// turned back into "[" wherever marked text is written.
inline constexpr char kFootnoteMarker = '\xFF';

// A note of several blocks ("[^a]: text", a blank line, then lines indented
// by four more columns) is handed to the library with its further blocks
// unindented, so that they are read as blocks rather than as indented code.
// Its definition line carries this byte right after the colon, and the line
// `kNoteEnd`, an HTML comment that ends any block before it, follows its
// last block; the renderer closes the note there. Neither occurs in valid
// UTF-8 and neither is ever written out.
inline constexpr char kNoteContinues = '\xFE';
inline constexpr std::string_view kNoteEnd = "<!--\xFE-->";

struct PreparedBody {
  std::string rewritten;  // the text to parse; empty when it is the body unchanged
  bool marked = false;    // `rewritten` holds footnote markers
  std::unordered_set<std::string> footnote_labels;  // labels of lines "[^label]: ..."
};

// Rewrites what the library would read otherwise than intended (see above,
// and short table delimiter cells) and collects the footnote labels.
// `writable`, when given, holds the same bytes as `body` and may be changed:
// footnote markers are then written there instead of into a copy.
PreparedBody prepare_body(std::string_view body, char* writable = nullptr);

// Length of the footnote label that starts at `from` and is closed by "]",
// or 0 when there is none there.
std::size_t footnote_label_length(std::string_view text, std::size_t from);

// Whether the "[" at `at` opens a footnote bracket "[^label]": not escaped by
// a backslash and not the "![" of an image.
bool is_footnote_bracket(std::string_view text, std::size_t at);

}  // namespace doroze::markdown
