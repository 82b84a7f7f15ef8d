#pragma once
// The one result of parsing a document: a value per format, each carrying what that format's
// viewer draws. Written to the front end as JSON, never read back.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/json.hpp"

namespace doroze {

struct TocEntry {
  std::uint32_t level = 1;  // 1 to 6
  std::string text;
  std::string id;
};

struct Frontmatter {
  std::optional<std::string> title;
  std::optional<std::string> date;
  std::vector<std::string> tags;
  std::optional<std::string> source;
  std::optional<std::string> author;
};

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
}  // namespace fountain

using FountainElement = std::variant<fountain::SceneHeading, fountain::Action, fountain::Character,
                                     fountain::Dialogue, fountain::Parenthetical,
                                     fountain::Transition, fountain::Note, fountain::PageBreak>;

struct IniEntry {
  std::string key;
  std::string value;
  std::optional<std::string> comment;
};

struct IniSection {
  std::string name;
  std::vector<IniEntry> entries;
};

// The title page's keys and values; its order means nothing.
using TitlePage = std::map<std::string, std::string>;

struct PlaintextContent {
  std::string text;
  std::uint32_t line_count = 0;
  std::string encoding;
};

struct MarkdownContent {
  std::string html;
  std::vector<TocEntry> toc;
  std::optional<Frontmatter> frontmatter;
};

struct CsvContent {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::uint32_t row_count = 0;
  std::uint32_t column_count = 0;
};

struct JsonContent {
  std::string raw;
  std::uint32_t size_bytes = 0;
  std::uint32_t depth = 0;
};

struct YamlContent {
  std::string raw;
  std::uint32_t documents = 0;
};

struct FountainContent {
  TitlePage title_page;
  std::vector<FountainElement> elements;
  std::uint32_t scene_count = 0;
  std::uint32_t page_estimate = 0;
};

struct IniContent {
  std::vector<IniSection> sections;
  std::vector<IniEntry> global;
};

struct CodeContent {
  std::string language;
  std::string raw;
  std::uint32_t line_count = 0;
};

// Variants in tag order: Plaintext, Markdown, Csv, Json, Yaml, Fountain, Ini, Code.
using ParsedContent = std::variant<PlaintextContent, MarkdownContent, CsvContent, JsonContent,
                                   YamlContent, FountainContent, IniContent, CodeContent>;

// The tag written in `format`: "Plaintext", "Markdown", ...
const char* format_tag(const ParsedContent& content);
// The tag written in `type`: "SceneHeading", "Action", ...
const char* element_tag(const FountainElement& element);

// The JSON forms: members in declaration order, absent optional values as null. The moving
// overload hands large texts (rendered HTML, a JSON viewer's text) over without a copy.
Json to_json(const TocEntry& entry);
Json to_json(const Frontmatter& frontmatter);
Json to_json(const FountainElement& element);
Json to_json(const IniEntry& entry);
Json to_json(const IniSection& section);
Json to_json(const ParsedContent& content);
Json to_json(ParsedContent&& content);

}  // namespace doroze
