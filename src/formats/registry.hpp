#pragma once
// The format handlers and the registry that picks one by file extension.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/parsed_content.hpp"
#include "formats/piece_parse.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

// One document format. Handlers hold no data: the descriptive operations answer constants
// (they allocate nothing and cannot fail) and `parse` depends only on its arguments, so one
// handler serves any number of concurrent calls.
class FormatHandler {
 public:
  virtual ~FormatHandler() = default;

  // The format id ("plaintext", "markdown", ...).
  virtual std::string_view id() const noexcept = 0;
  // The display name shown in the settings.
  virtual std::string_view name() const noexcept = 0;
  // The extensions served: lower case, without the dot, in a fixed order.
  virtual std::span<const std::string_view> extensions() const noexcept = 0;
  // The icon the settings show for the format.
  virtual std::string_view icon() const noexcept = 0;
  // Parses the file's bytes exactly as read; `path` is the one given to detection. The error
  // is the text of the failure ("encoding error: ...", "parse error: ...").
  virtual Result<ParsedContent> parse(std::string_view content, std::string_view path) const = 0;
  // As parse, on bytes that are the caller's own copy and may be changed: a format that rewrites
  // its text before reading it (Markdown) then needs no copy of its own.
  virtual Result<ParsedContent> parse_own(std::span<char> content, std::string_view path) const {
    return parse(std::string_view(content.data(), content.size()), path);
  }
  // Whether parse_own changes the bytes it is given, so they are better read than mapped.
  virtual bool changes_own() const noexcept { return false; }
  // For a format that reads a file in pieces (CSV), a parse to feed them to; null for one that
  // parses the whole content at once.
  virtual std::unique_ptr<PieceParse> parse_in_pieces(std::string_view /*path*/) const {
    return nullptr;
  }
};

// The handlers in registry order; built once at start-up and never changed.
class FormatRegistry {
 public:
  explicit FormatRegistry(std::vector<std::unique_ptr<const FormatHandler>> handlers)
      : handlers_(std::move(handlers)) {}

  std::span<const std::unique_ptr<const FormatHandler>> handlers() const { return handlers_; }

 private:
  std::vector<std::unique_ptr<const FormatHandler>> handlers_;
};

// The eight handlers: plaintext, markdown, csv, json, yaml, fountain, ini, code.
FormatRegistry new_format_registry();

// The handler that serves `path` (platform form; need not exist), judged by its lower-cased
// last extension only; null when there is none.
const FormatHandler* detect_format(const FormatRegistry& registry, std::string_view path);

// One row of the format list in the settings.
struct FormatInfo {
  std::string id;
  std::string name;
  std::vector<std::string> extensions;
  std::string icon;
};

constexpr auto describe(Of<FormatInfo>) {
  return record<FormatInfo>(
      "FormatInfo", "formats", " Metadata about a registered format, for the settings UI.",
      field("id", &FormatInfo::id), field("name", &FormatInfo::name),
      field("extensions", &FormatInfo::extensions), field("icon", &FormatInfo::icon));
}

FormatInfo format_info(const FormatHandler& handler);
// One row per handler, in registry order.
std::vector<FormatInfo> format_infos(const FormatRegistry& registry);

}  // namespace doroze
