/*
 * Turns a source file into a code answer: the bytes must pass a UTF-8 check, the path alone picks
 * the highlighter's language, and the content is never examined to guess it. The language lookup
 * cannot fail, so invalid UTF-8 in the content is the one error reported here.
 */
#include <array>
#include <utility>

#include "formats/format_error.hpp"
#include "formats/parsers.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// The syntax highlighter's language id for each extension the code handler serves.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"rs", "rust"},
    {"js", "javascript"},
    {"mjs", "javascript"},
    {"cjs", "javascript"},
    {"jsx", "jsx"},
    {"ts", "typescript"},
    {"tsx", "tsx"},
    {"py", "python"},
    {"pyi", "python"},
    {"go", "go"},
    {"java", "java"},
    {"kt", "kotlin"},
    {"kts", "kotlin"},
    {"c", "c"},
    {"h", "c"},
    {"cpp", "cpp"},
    {"cxx", "cpp"},
    {"cc", "cpp"},
    {"hpp", "cpp"},
    {"hxx", "cpp"},
    {"cs", "csharp"},
    {"swift", "swift"},
    {"rb", "ruby"},
    {"php", "php"},
    {"sh", "bash"},
    {"bash", "bash"},
    {"zsh", "bash"},
    {"fish", "bash"},
    {"sql", "sql"},
    {"css", "css"},
    {"scss", "scss"},
    {"sass", "scss"},
    {"less", "less"},
    {"html", "html"},
    {"htm", "html"},
    {"xhtml", "html"},
    {"xml", "xml"},
    {"svg", "xml"},
    {"dart", "dart"},
    {"lua", "lua"},
    {"r", "r"},
    {"pl", "perl"},
    {"pm", "perl"},
    {"ex", "elixir"},
    {"exs", "elixir"},
    {"erl", "erlang"},
    {"hs", "haskell"},
    {"scala", "scala"},
    {"zig", "zig"},
    {"toml", "toml"},
    {"dockerfile", "dockerfile"},
    {"makefile", "makefile"},
    {"proto", "protobuf"},
    {"graphql", "graphql"},
    {"gql", "graphql"},
    {"vim", "viml"},
    {"el", "lisp"},
    {"clj", "clojure"},
    {"cljs", "clojure"},
    {"rkt", "racket"},
};
// Adding or removing a row means changing this number too; a repeated extension is not caught, and
// the earlier row would win.
static_assert(std::size(kLanguages) == 60);

}  // namespace

// Lowercases the extension and scans the table for an exact match, so "Main.HPP" becomes "hpp" and
// gives "cpp". The view returned points at a string literal, so it outlives `path`.
std::string_view code_language(std::string_view path) {
  std::string lowered;
  // With no extension, or one that is not valid UTF-8, `lowered` stays empty; no row has an empty
  // key, so the scan falls through to "text".
  if (const auto extension = text::extension(path); extension && check_utf8(*extension)) {
    lowered = text::to_lower(*extension);
  }
  for (const auto& [extension, language] : kLanguages) {
    if (extension == lowered) return language;
  }
  return "text";
}

Result<ParsedContent> parse_code(std::string_view content, std::string_view path) {
  // The local `text` does not hide the namespace in `text::count_lines` below, because a name
  // before `::` is looked up among namespaces and types only.
  auto text = check_utf8(content);
  if (!text) return encoding_error(text.error());
  // Lines are counted on the checked input, not on what `answer_text` returns, and the count is
  // narrowed to 32 bits.
  return ParsedContent{CodeContent{std::string(code_language(path)), answer_text(*text),
                                   static_cast<std::uint32_t>(text::count_lines(*text))}};
}

}  // namespace doroze
