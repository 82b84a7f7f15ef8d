/*
 * Registers descriptions of the parsed-format types in a caller's `TypeCollection`: two tagged
 * unions and the records they use, plus one stand-alone record. Types refer to each other only by
 * name inside strings such as "list<TocEntry>", so the C++ compiler cannot notice a misspelt or
 * renamed one.
 */
#include "commands/type_collection.hpp"

namespace doroze {
namespace {

constexpr std::string_view kModule = "formats";

// Both parameters are strings, so swapping the name and the type still compiles. The type is text
// in the collection's own notation, such as "u32" or "optional<text>", and is passed on unchecked.
FieldDesc field(std::string name, std::string type) {
  return {std::move(name), std::move(type), ""};
}

// `fields` may be left out for a variant that carries no data, as `PageBreak` does. The members
// are filled by position, so this depends on the order in which `VariantDesc` declares them.
VariantDesc variant(std::string name, std::vector<FieldDesc> fields = {}) {
  return {std::move(name), "", std::move(fields), ""};
}

}  // namespace

// Adds to `types` and returns nothing; every entry is registered under `kModule`.
void describe_formats_types(TypeCollection& types) {
  // This union names `TocEntry`, `Frontmatter`, `FountainElement`, `IniSection` and `IniEntry`
  // before the calls below register them, so the names are forward references at this point.
  types.adjacent_union(
      "ParsedContent", kModule,
      " Tagged union of all format outputs. Serialized to frontend via IPC.", "format", "data",
      {
          variant("Plaintext",
                  {field("text", "text"), field("line_count", "u32"), field("encoding", "text")}),
          variant("Markdown", {field("html", "text"), field("toc", "list<TocEntry>"),
                               field("frontmatter", "optional<Frontmatter>")}),
          variant("Csv", {field("headers", "list<text>"), field("rows", "list<list<text>>"),
                          field("row_count", "u32"), field("column_count", "u32")}),
          variant("Json",
                  {field("raw", "text"), field("size_bytes", "u32"), field("depth", "u32")}),
          variant("Yaml", {field("raw", "text"), field("documents", "u32")}),
          variant("Fountain",
                  {field("title_page", "map<text>"), field("elements", "list<FountainElement>"),
                   field("scene_count", "u32"), field("page_estimate", "u32")}),
          variant("Ini",
                  {field("sections", "list<IniSection>"), field("global", "list<IniEntry>")}),
          variant("Code",
                  {field("language", "text"), field("raw", "text"), field("line_count", "u32")}),
      });
  types.record("TocEntry", kModule, " Table of contents entry (used by Markdown).",
               {field("level", "u32"), field("text", "text"), field("id", "text")});
  // `tags` is a plain list while the other four fields are optional: a document without tags is
  // described by an empty list, not by an absent value.
  types.record("Frontmatter", kModule, " YAML frontmatter from Markdown files.",
               {field("title", "optional<text>"), field("date", "optional<text>"),
                field("tags", "list<text>"), field("source", "optional<text>"),
                field("author", "optional<text>")});
  // Uses the keys "type" and "content" where `ParsedContent` uses "format" and "data", so code
  // reading both unions cannot share one pair of key names.
  types.adjacent_union(
      "FountainElement", kModule, " A single element in a Fountain screenplay.", "type", "content",
      {
          variant("SceneHeading", {field("text", "text"), field("scene_number", "optional<text>")}),
          variant("Action", {field("text", "text")}),
          variant("Character", {field("name", "text")}),
          variant("Dialogue", {field("text", "text")}),
          variant("Parenthetical", {field("text", "text")}),
          variant("Transition", {field("text", "text")}),
          variant("Note", {field("text", "text")}),
          variant("PageBreak"),
      });
  types.record("IniSection", kModule, " A section in an INI file.",
               {field("name", "text"), field("entries", "list<IniEntry>")});
  // Referred to from two places, the entries of an `IniSection` and the `global` list of the Ini
  // variant, so a change to its fields affects both.
  types.record("IniEntry", kModule,
               " A key-value pair in an INI file, optionally with an inline comment.",
               {field("key", "text"), field("value", "text"), field("comment", "optional<text>")});
  // No other type described here refers to this record, so it is reached only by its own name.
  types.record("FormatInfo", kModule, " Metadata about a registered format, for the settings UI.",
               {field("id", "text"), field("name", "text"), field("extensions", "list<text>"),
                field("icon", "text")});
}

}  // namespace doroze
