/*
 * Holds the fixed table of document formats and wraps each row in a handler object, from which a
 * registry is built. Detection lowers a path's last extension and walks the handlers for one that
 * serves it; the caller then parses through that handler, which removes a leading byte-order mark
 * before calling the row's function. Optional functions in a row add parsing in the caller's own
 * buffer or in pieces. The settings rows are copied from the same handlers.
 */
#include "formats/registry.hpp"

#include "formats/format_error.hpp"
#include "formats/markdown.hpp"
#include "formats/parsers.hpp"
#include "support/byte_order_mark.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

using ParseFn = Result<ParsedContent> (*)(std::string_view content, std::string_view path);
using ParseOwnFn = Result<ParsedContent> (*)(std::span<char> content, std::string_view path);
using PieceParseFn = std::unique_ptr<PieceParse> (*)(std::string_view path);

// One table row. The two optional functions default to null, and BuiltinHandler tests for that to
// choose its fallback, so a row names them only when its format has them.
struct HandlerSpec {
  std::string_view id;
  std::string_view name;
  std::string_view icon;
  std::span<const std::string_view> extensions;
  ParseFn parse;
  ParseOwnFn parse_own = nullptr;          // for a parse that rewrites its text
  PieceParseFn parse_in_pieces = nullptr;  // for a parse fed the file in pieces
};

// Markdown's parser works on checked text; the handler does the decoding.
Result<ParsedContent> parse_markdown_bytes(std::string_view content, std::string_view) {
  auto text = check_utf8(content);
  if (!text) return encoding_error(text.error());
  return parse_markdown(*text);
}

// The second argument gives the parser a writable pointer to the same bytes that were just
// checked, so the text is rewritten in place and the caller's buffer is changed afterwards.
Result<ParsedContent> parse_own_markdown_bytes(std::span<char> content, std::string_view) {
  auto text = check_utf8(std::string_view(content.data(), content.size()));
  if (!text) return encoding_error(text.error());
  return parse_markdown(*text, content.data());
}

constexpr std::string_view kPlaintextExtensions[] = {"txt", "text", "log"};
constexpr std::string_view kMarkdownExtensions[] = {"md", "markdown", "mdown", "mkd"};
constexpr std::string_view kCsvExtensions[] = {"csv", "tsv"};
constexpr std::string_view kJsonExtensions[] = {"json", "jsonl", "geojson"};
constexpr std::string_view kYamlExtensions[] = {"yaml", "yml"};
constexpr std::string_view kFountainExtensions[] = {"fountain", "spmd"};
constexpr std::string_view kIniExtensions[] = {"ini", "cfg", "conf", "properties", "env"};
// These are matched as extensions, not whole file names: "web.dockerfile" is served here, while a
// bare "Dockerfile" has no dot and so no extension.
constexpr std::string_view kCodeExtensions[] = {
    "rs",         "js",       "jsx",   "ts",      "tsx", "mjs",  "cjs",   "py",    "pyi",  "go",
    "java",       "kt",       "kts",   "c",       "h",   "cpp",  "cxx",   "cc",    "hpp",  "hxx",
    "cs",         "swift",    "rb",    "php",     "sh",  "bash", "zsh",   "fish",  "sql",  "css",
    "scss",       "sass",     "less",  "html",    "htm", "xml",  "xhtml", "svg",   "dart", "lua",
    "r",          "pl",       "pm",    "ex",      "exs", "erl",  "hs",    "scala", "zig",  "toml",
    "dockerfile", "makefile", "proto", "graphql", "gql", "vim",  "el",    "clj",   "cljs", "rkt"};
static_assert(std::size(kCodeExtensions) == 60);

// Row order is the registry order: it sets the order of the settings list and would decide the
// winner if two rows shared an extension, since detection stops at the first match.
constexpr HandlerSpec kHandlers[] = {
    {"plaintext", "Plain Text", "file-text", kPlaintextExtensions, parse_plaintext},
    {"markdown", "Markdown", "file-text", kMarkdownExtensions, parse_markdown_bytes,
     parse_own_markdown_bytes},
    {"csv", "CSV", "table", kCsvExtensions, parse_csv, nullptr, parse_csv_in_pieces},
    {"json", "JSON", "braces", kJsonExtensions, render_json},
    {"yaml", "YAML", "file-code", kYamlExtensions, parse_yaml},
    {"fountain", "Fountain", "clapperboard", kFountainExtensions, parse_fountain},
    {"ini", "INI", "settings", kIniExtensions, parse_ini},
    {"code", "Source Code", "code", kCodeExtensions, parse_code},
};

class BuiltinHandler final : public FormatHandler {
 public:
  // Keeps a reference, not a copy, so the row must outlive the handler; the rows of kHandlers do,
  // being static.
  explicit BuiltinHandler(const HandlerSpec& spec) : spec_(spec) {}

  std::string_view id() const noexcept override { return spec_.id; }
  std::string_view name() const noexcept override { return spec_.name; }
  std::span<const std::string_view> extensions() const noexcept override {
    return spec_.extensions;
  }
  std::string_view icon() const noexcept override { return spec_.icon; }
  // A leading byte-order mark is not part of a document's text, in any format.
  Result<ParsedContent> parse(std::string_view content, std::string_view path) const override {
    return spec_.parse(without_byte_order_mark(content), path);
  }
  Result<ParsedContent> parse_own(std::span<char> content, std::string_view path) const override {
    const std::string_view text = without_byte_order_mark({content.data(), content.size()});
    // The mark can only stand at the front, so the text is the tail of the span: with a 3-byte
    // mark in 10 bytes, text has 7 and last(7) starts just after the mark. Taking the tail keeps
    // the bytes writable, which the string_view is not.
    if (spec_.parse_own) return spec_.parse_own(content.last(text.size()), path);
    return spec_.parse(text, path);
  }
  bool changes_own() const noexcept override { return spec_.parse_own != nullptr; }
  std::unique_ptr<PieceParse> parse_in_pieces(std::string_view path) const override {
    // Null tells the caller to read the whole file and use parse or parse_own.
    return spec_.parse_in_pieces ? spec_.parse_in_pieces(path) : nullptr;
  }

 private:
  const HandlerSpec& spec_;
};

}  // namespace

FormatRegistry new_format_registry() {
  std::vector<std::unique_ptr<const FormatHandler>> handlers;
  for (const HandlerSpec& spec : kHandlers)
    handlers.push_back(std::make_unique<BuiltinHandler>(spec));
  return FormatRegistry(std::move(handlers));
}

const FormatHandler* detect_format(const FormatRegistry& registry, std::string_view path) {
  const auto extension = text::extension(path);
  // Extensions that are not valid UTF-8 are turned away before the case mapping. "Notes.MD" goes
  // on as "md" and finds Markdown; "a." has an empty extension, which no row lists, so it ends in
  // null. The pointer returned belongs to the registry.
  if (!extension || !check_utf8(*extension)) return nullptr;
  const std::string lowered = text::to_lower(*extension);
  for (const auto& handler : registry.handlers()) {
    for (const std::string_view served : handler->extensions()) {
      if (served == lowered) return handler.get();
    }
  }
  return nullptr;
}

FormatInfo format_info(const FormatHandler& handler) {
  // The empty braces stand for extensions, the third field, which is filled below because each
  // view has to become an owned string.
  FormatInfo info{
      std::string(handler.id()), std::string(handler.name()), {}, std::string(handler.icon())};
  for (const std::string_view e : handler.extensions()) info.extensions.emplace_back(e);
  return info;
}

std::vector<FormatInfo> format_infos(const FormatRegistry& registry) {
  std::vector<FormatInfo> out;
  for (const auto& handler : registry.handlers()) out.push_back(format_info(*handler));
  return out;
}

}  // namespace doroze
