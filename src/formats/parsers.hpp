#pragma once
// The parse operations of the format handlers other than Markdown. Each takes the file's bytes
// exactly as read and its path, and answers its own variant of ParsedContent or the failure's
// text.

#include <memory>
#include <string_view>

#include "formats/parsed_content.hpp"
#include "formats/piece_parse.hpp"
#include "support/result.hpp"

namespace doroze {

Result<ParsedContent> parse_plaintext(std::string_view content, std::string_view path);
// Splits at TAB for a ".tsv" path, else at the delimiter found in the first lines.
Result<ParsedContent> parse_csv(std::string_view content, std::string_view path);
// The same parse fed the file in pieces: it keeps only the start that the answer is read from
// (the header, the rows kept and the lines the delimiter is chosen by) and checks the rest as
// UTF-8 as it passes, so a file of any length is never held whole.
std::unique_ptr<PieceParse> parse_csv_in_pieces(std::string_view path);
Result<ParsedContent> render_json(std::string_view content, std::string_view path);
Result<ParsedContent> parse_yaml(std::string_view content, std::string_view path);
Result<ParsedContent> parse_fountain(std::string_view content, std::string_view path);
Result<ParsedContent> parse_ini(std::string_view content, std::string_view path);
// The highlighter's language comes from the path's extension.
Result<ParsedContent> parse_code(std::string_view content, std::string_view path);

// The syntax highlighter's language id for a path's extension; "text" when it has none.
std::string_view code_language(std::string_view path);

}  // namespace doroze
