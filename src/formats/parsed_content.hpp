/*
 * Defines the structs that hold a parsed document of each format, gathers them in the variant
 * ParsedContent, and describes them to the codec layer. A `describe` overload, selected by the
 * type inside `Of<...>`, pairs JSON names with member pointers, so the mapping sits beside its
 * struct. The two variants are described by a list of tags in the order of their alternatives,
 * which ties a type's position to its tag. IniEntries works differently: it packs its entries into
 * shared storage and has its own Codec, whose output keeps the shape of a list of IniEntry.
 */
#pragma once
// The one result of parsing a document: a value per format, each carrying what that format's
// viewer draws. Written to the front end as JSON by the tables below, never read back.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/codec.hpp"
#include "support/text_list.hpp"

namespace doroze {

struct TocEntry {
  std::uint32_t level = 1;  // 1 to 6
  std::string text;
  std::string id;
};

// toc_json in parsed_content.cpp writes the same keys by hand, so a renamed or added field has to
// be changed in both places or the two JSON forms part ways.
constexpr auto describe(Of<TocEntry>) {
  return record<TocEntry>("TocEntry", "formats", " Table of contents entry (used by Markdown).",
                          field("level", &TocEntry::level), field("text", &TocEntry::text),
                          field("id", &TocEntry::id));
}

// A missing title, date, source or author is an empty optional, distinct from an empty text. Tags
// have no such state: absent tags and an empty list look the same.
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

// Gives the tags by position: the third, "Character", belongs to the variant's third alternative.
// Reordering the variant means reordering this list and kElementTags too, as the check on the
// count there does not notice a swap. element_json writes an action as {"type": "Action",
// "content": {"text": ...}}.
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

// Entries kept in one buffer (key, value and comment as three texts each): ten million lines
// of "=" cost 130 MB here, a vector of IniEntry over a gigabyte. Read back an entry at a time;
// written and described as a list of IniEntry records.
class IniEntries {
 public:
  IniEntries() = default;
  IniEntries(std::initializer_list<IniEntry> entries) {
    for (const IniEntry& entry : entries) push_back(entry);
  }

  // Counts flags, not texts: an entry adds one flag but three texts, so three entries leave 9
  // texts and a size of 3.
  std::size_t size() const { return commented_.size(); }
  bool empty() const { return commented_.empty(); }
  // Entry i starts at text 3 * i: for i = 2 the key is text 6, the value 7 and the comment 8.
  // Builds new strings on each call and does not check i; `at` does.
  IniEntry operator[](std::size_t i) const {
    IniEntry entry{std::string(texts_[3 * i]), std::string(texts_[3 * i + 1]), std::nullopt};
    if (commented_[i]) entry.comment.emplace(texts_[3 * i + 2]);
    return entry;
  }
  std::string_view key(std::size_t i) const { return texts_[3 * i]; }
  std::string_view value(std::size_t i) const { return texts_[3 * i + 1]; }
  std::optional<std::string_view> comment(std::size_t i) const {
    // The flag decides, not the text: an entry without a comment and one with an empty comment
    // both store an empty text.
    if (!commented_[i]) return std::nullopt;
    return texts_[3 * i + 2];
  }
  IniEntry at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("no such INI entry");
    return (*this)[i];
  }

  void push_back(std::string_view key, std::string_view value,
                 std::optional<std::string_view> comment) {
    texts_.push_back(key);
    texts_.push_back(value);
    // An absent comment still takes its slot, as an empty text. Skipping it would shift the texts
    // of each later entry away from 3 * i.
    texts_.push_back(comment.value_or(std::string_view()));
    commented_.push_back(comment.has_value());
  }
  void push_back(const IniEntry& entry) {
    push_back(entry.key, entry.value,
              entry.comment ? std::optional<std::string_view>(*entry.comment) : std::nullopt);
  }

 private:
  TextList texts_;
  std::vector<bool> commented_;
};

template <>
struct Codec<IniEntries> {
  // Gives the type of a plain list of IniEntry, so the packed storage does not show in the type
  // description.
  static TypeRef type(TypeCollection& types) { return Codec<std::vector<IniEntry>>::type(types); }
  // Written as Codec<IniEntry> writes each entry, from the buffer's texts without copying them.
  template <class Out>
  static void write(const IniEntries& entries, Out& out) {
    out.begin_array(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out.begin_object(3);
      out.key("key");
      out.string(entries.key(i));
      out.key("value");
      out.string(entries.value(i));
      out.key("comment");
      if (const auto comment = entries.comment(i))
        out.string(*comment);
      else
        out.null();
      out.end_object();
    }
    out.end_array();
  }
  // Reads into a temporary list first, so a fault returns before `out` is touched and its old
  // entries stay in place; nullopt means success.
  static Fault read(const Json& value, IniEntries& out) {
    std::vector<IniEntry> entries;
    if (auto fault = Codec<std::vector<IniEntry>>::read(value, entries)) return fault;
    // Starts from empty, because push_back appends and would otherwise keep what `out` held.
    out = IniEntries();
    for (const IniEntry& entry : entries) out.push_back(entry);
    return std::nullopt;
  }
};

struct IniSection {
  std::string name;
  IniEntries entries;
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

// Described under its tag, "Plaintext", not the struct's name. The other formats drop the
// `Content` suffix likewise, matching the tags listed for ParsedContent.
constexpr auto describe(Of<PlaintextContent>) {
  using C = PlaintextContent;
  return inline_record<C>("Plaintext", field("text", &C::text), field("line_count", &C::line_count),
                          field("encoding", &C::encoding));
}

// The offsets in raw_html count UTF-16 units while RenderedBody counts UTF-8 bytes, so they cannot
// be carried over unchanged. In "<p>é</p>" the closing tag starts at byte 5 but at unit 4, because
// é takes two bytes and one unit.
struct MarkdownContent {
  std::string html;
  std::vector<TocEntry> toc;
  std::optional<Frontmatter> frontmatter;
  // The runs of `html` that the document wrote itself (its raw HTML), as UTF-16 offsets: a
  // start and an end for each run. The page cleans what follows such a run apart from it.
  std::vector<std::uint32_t> raw_html;
};

constexpr auto describe(Of<MarkdownContent>) {
  using C = MarkdownContent;
  return inline_record<C>(
      "Markdown", field("html", &C::html), field("toc", &C::toc),
      field("frontmatter", &C::frontmatter),
      field("raw_html", &C::raw_html,
            "Runs of html the document wrote itself, as UTF-16 offsets: start, end, start, end...")
          .may_be_absent());
}

// The cells in lists of texts: a line of 20 million empty cells costs 80 MB, not 640.
struct CsvContent {
  TextList headers;
  std::vector<TextList> rows;
  std::uint32_t row_count = 0;
  std::uint32_t column_count = 0;
  bool rows_left_out = false;  // the file holds rows past those answered
  // How many rows the file holds when rows were left out and the file was counted to its end.
  std::optional<std::uint32_t> file_row_count;
};

constexpr auto describe(Of<CsvContent>) {
  using C = CsvContent;
  return inline_record<C>(
      "Csv", field("headers", &C::headers), field("rows", &C::rows),
      field("row_count", &C::row_count), field("column_count", &C::column_count),
      field("rows_left_out", &C::rows_left_out, "Whether the file holds rows past `rows`."),
      field("file_row_count", &C::file_row_count,
            "The file's rows, when rows were left out and the file was counted to its end."));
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

// `elements` is one flat list in which scene headings sit among the other elements; scenes are not
// nested.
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

// Entries in `global` belong to no IniSection, so code that walks all entries must visit both
// members.
struct IniContent {
  std::vector<IniSection> sections;
  IniEntries global;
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

// to_json gives the shape {"format": "Csv", "data": {...}}. Tags go by position and must agree
// with ParsedContent and kFormatTags: a new format needs a struct, a place in the variant, a tag
// in both lists and a data_json overload.
constexpr auto describe(Of<ParsedContent>) {
  return adjacently_tagged<ParsedContent>(
      "ParsedContent", "formats",
      " Tagged union of all format outputs. Serialized to frontend via IPC.", "format", "data",
      "Plaintext", "Markdown", "Csv", "Json", "Yaml", "Fountain", "Ini", "Code");
}

}  // namespace doroze
