#pragma once
// The one result of parsing a document: a value per format, each carrying what that format's
// viewer draws. Written to the front end as JSON by the tables below, never read back.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/codec.hpp"

namespace doroze {

struct TocEntry {
  std::uint32_t level = 1;  // 1 to 6
  std::string text;
  std::string id;
};

constexpr auto describe(Of<TocEntry>) {
  return record<TocEntry>("TocEntry", "formats", " Table of contents entry (used by Markdown).",
                          field("level", &TocEntry::level), field("text", &TocEntry::text),
                          field("id", &TocEntry::id));
}

struct Frontmatter {
  std::optional<std::string> title;
  std::optional<std::string> date;
  std::vector<std::string> tags;
  std::optional<std::string> source;
  std::optional<std::string> author;
};

constexpr auto describe(Of<Frontmatter>) {
  using F = Frontmatter;
  return record<F>("Frontmatter", "formats", " YAML frontmatter from Markdown files.",
                   field("title", &F::title), field("date", &F::date), field("tags", &F::tags),
                   field("source", &F::source), field("author", &F::author));
}

// Screenplay elements, in the order of their tags.
namespace fountain {
struct SceneHeading {
  std::string text;
  std::optional<std::string> scene_number;
};
struct Action {
  std::string text;
};
struct Character {
  std::string name;
};
struct Dialogue {
  std::string text;
};
struct Parenthetical {
  std::string text;
};
struct Transition {
  std::string text;
};
struct Note {
  std::string text;
};
struct PageBreak {};

constexpr auto describe(Of<SceneHeading>) {
  return inline_record<SceneHeading>("SceneHeading", field("text", &SceneHeading::text),
                                     field("scene_number", &SceneHeading::scene_number));
}
constexpr auto describe(Of<Action>) {
  return inline_record<Action>("Action", field("text", &Action::text));
}
constexpr auto describe(Of<Character>) {
  return inline_record<Character>("Character", field("name", &Character::name));
}
constexpr auto describe(Of<Dialogue>) {
  return inline_record<Dialogue>("Dialogue", field("text", &Dialogue::text));
}
constexpr auto describe(Of<Parenthetical>) {
  return inline_record<Parenthetical>("Parenthetical", field("text", &Parenthetical::text));
}
constexpr auto describe(Of<Transition>) {
  return inline_record<Transition>("Transition", field("text", &Transition::text));
}
constexpr auto describe(Of<Note>) {
  return inline_record<Note>("Note", field("text", &Note::text));
}
constexpr auto describe(Of<PageBreak>) { return inline_record<PageBreak>("PageBreak"); }
}  // namespace fountain

using FountainElement = std::variant<fountain::SceneHeading, fountain::Action, fountain::Character,
                                     fountain::Dialogue, fountain::Parenthetical,
                                     fountain::Transition, fountain::Note, fountain::PageBreak>;

constexpr auto describe(Of<FountainElement>) {
  return adjacently_tagged<FountainElement>(
      "FountainElement", "formats", " A single element in a Fountain screenplay.", "type",
      "content", "SceneHeading", "Action", "Character", "Dialogue", "Parenthetical", "Transition",
      "Note", "PageBreak");
}

struct IniEntry {
  std::string key;
  std::string value;
  std::optional<std::string> comment;
};

constexpr auto describe(Of<IniEntry>) {
  return record<IniEntry>("IniEntry", "formats",
                          " A key-value pair in an INI file, optionally with an inline comment.",
                          field("key", &IniEntry::key), field("value", &IniEntry::value),
                          field("comment", &IniEntry::comment));
}

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
};

constexpr auto describe(Of<IniSection>) {
  return record<IniSection>("IniSection", "formats", " A section in an INI file.",
                            field("name", &IniSection::name),
                            field("entries", &IniSection::entries));
}

// The title page's keys and values; its order means nothing.
using TitlePage = std::map<std::string, std::string>;

struct PlaintextContent {
  std::string text;
  std::uint32_t line_count = 0;
  std::string encoding;
};

constexpr auto describe(Of<PlaintextContent>) {
  using C = PlaintextContent;
  return inline_record<C>("Plaintext", field("text", &C::text), field("line_count", &C::line_count),
                          field("encoding", &C::encoding));
}

struct MarkdownContent {
  std::string html;
  std::vector<TocEntry> toc;
  std::optional<Frontmatter> frontmatter;
};

constexpr auto describe(Of<MarkdownContent>) {
  using C = MarkdownContent;
  return inline_record<C>("Markdown", field("html", &C::html), field("toc", &C::toc),
                          field("frontmatter", &C::frontmatter));
}

struct CsvContent {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::uint32_t row_count = 0;
  std::uint32_t column_count = 0;
};

constexpr auto describe(Of<CsvContent>) {
  using C = CsvContent;
  return inline_record<C>("Csv", field("headers", &C::headers), field("rows", &C::rows),
                          field("row_count", &C::row_count),
                          field("column_count", &C::column_count));
}

struct JsonContent {
  std::string raw;
  std::uint32_t size_bytes = 0;
  std::uint32_t depth = 0;
};

constexpr auto describe(Of<JsonContent>) {
  using C = JsonContent;
  return inline_record<C>("Json", field("raw", &C::raw), field("size_bytes", &C::size_bytes),
                          field("depth", &C::depth));
}

struct YamlContent {
  std::string raw;
  std::uint32_t documents = 0;
};

constexpr auto describe(Of<YamlContent>) {
  using C = YamlContent;
  return inline_record<C>("Yaml", field("raw", &C::raw), field("documents", &C::documents));
}

struct FountainContent {
  TitlePage title_page;
  std::vector<FountainElement> elements;
  std::uint32_t scene_count = 0;
  std::uint32_t page_estimate = 0;
};

constexpr auto describe(Of<FountainContent>) {
  using C = FountainContent;
  return inline_record<C>("Fountain", field("title_page", &C::title_page),
                          field("elements", &C::elements), field("scene_count", &C::scene_count),
                          field("page_estimate", &C::page_estimate));
}

struct IniContent {
  std::vector<IniSection> sections;
  std::vector<IniEntry> global;
};

constexpr auto describe(Of<IniContent>) {
  return inline_record<IniContent>("Ini", field("sections", &IniContent::sections),
                                   field("global", &IniContent::global));
}

struct CodeContent {
  std::string language;
  std::string raw;
  std::uint32_t line_count = 0;
};

constexpr auto describe(Of<CodeContent>) {
  using C = CodeContent;
  return inline_record<C>("Code", field("language", &C::language), field("raw", &C::raw),
                          field("line_count", &C::line_count));
}

// Variants in tag order: Plaintext, Markdown, Csv, Json, Yaml, Fountain, Ini, Code.
using ParsedContent = std::variant<PlaintextContent, MarkdownContent, CsvContent, JsonContent,
                                   YamlContent, FountainContent, IniContent, CodeContent>;

constexpr auto describe(Of<ParsedContent>) {
  return adjacently_tagged<ParsedContent>(
      "ParsedContent", "formats",
      " Tagged union of all format outputs. Serialized to frontend via IPC.", "format", "data",
      "Plaintext", "Markdown", "Csv", "Json", "Yaml", "Fountain", "Ini", "Code");
}

}  // namespace doroze
