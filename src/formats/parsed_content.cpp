/*
 * Turns parse results into JSON values, with a converter for each struct. For a ParsedContent the
 * format tag is written first, then std::visit picks the data_json overload for the alternative
 * held, which passes nested lists and optional texts on to the helpers. The converters take
 * rvalues and move strings into the result, so a document's text is not duplicated on the way.
 * Tags come from two tables indexed by a type's position in its variant.
 */
#include "formats/parsed_content.hpp"

#include <utility>

namespace doroze {
namespace {

// An object with room for its members: a growing object copies the members it holds (its key
// cannot move), values and their texts included.
Json object_with_room(std::size_t members) {
  Json out = Json::object();
  out.get_ref<Json::object_t&>().reserve(members);
  return out;
}

// An absent text becomes null while a present but empty one stays "", so the two can be told apart
// in the JSON.
Json optional_text(std::optional<std::string>&& text) {
  if (!text) return nullptr;
  return Json(std::move(*text));
}

Json text_list(std::vector<std::string>&& texts) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(texts.size());
  for (std::string& t : texts) out.push_back(std::move(t));
  return out;
}

template <class T, class F>
Json list_of(std::vector<T>&& items, F&& convert) {
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(items.size());
  for (T& item : items) out.push_back(convert(std::move(item)));
  return out;
}

Json entry_json(IniEntry&& entry) {
  Json out = object_with_room(3);
  out["key"] = std::move(entry.key);
  out["value"] = std::move(entry.value);
  out["comment"] = optional_text(std::move(entry.comment));
  return out;
}

Json section_json(IniSection&& section) {
  Json out = object_with_room(2);
  out["name"] = std::move(section.name);
  out["entries"] = list_of(std::move(section.entries), entry_json);
  return out;
}

Json toc_json(TocEntry&& entry) {
  Json out = object_with_room(3);
  out["level"] = entry.level;
  out["text"] = std::move(entry.text);
  out["id"] = std::move(entry.id);
  return out;
}

Json frontmatter_json(Frontmatter&& fm) {
  Json out = object_with_room(5);
  out["title"] = optional_text(std::move(fm.title));
  out["date"] = optional_text(std::move(fm.date));
  out["tags"] = text_list(std::move(fm.tags));
  out["source"] = optional_text(std::move(fm.source));
  out["author"] = optional_text(std::move(fm.author));
  return out;
}

// Overload resolution prefers this plain function to the equally good template below, which would
// compile for a scene heading but drop scene_number.
Json element_content(fountain::SceneHeading&& e) {
  Json out = object_with_room(2);
  out["text"] = std::move(e.text);
  out["scene_number"] = optional_text(std::move(e.scene_number));
  return out;
}
Json element_content(fountain::Character&& e) {
  Json out = object_with_room(1);
  out["name"] = std::move(e.name);
  return out;
}
// Serves the elements whose one member is `text`: Action, Dialogue, Parenthetical, Transition and
// Note. A type with further members would also compile here and lose them, so it needs an overload
// of its own, declared before element_json.
template <class E>
Json element_content(E&& e) {
  Json out = object_with_room(1);
  out["text"] = std::move(e.text);
  return out;
}

Json element_json(FountainElement&& element) {
  Json out = object_with_room(2);
  out["type"] = element_tag(element);
  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        // A page break's object holds `type` alone. The test runs at compile time because
        // element_content does not compile for a struct without `text`; decay_t strips the
        // reference from decltype(e), without which the types would never compare equal.
        if constexpr (!std::is_same_v<E, fountain::PageBreak>) {
          out["content"] = element_content(std::move(e));
        }
      },
      std::move(element));
  return out;
}

Json data_json(PlaintextContent&& c) {
  Json out = object_with_room(3);
  out["text"] = std::move(c.text);
  out["line_count"] = c.line_count;
  out["encoding"] = std::move(c.encoding);
  return out;
}

Json data_json(MarkdownContent&& c) {
  Json out = object_with_room(3);
  out["html"] = std::move(c.html);
  out["toc"] = list_of(std::move(c.toc), toc_json);
  out["frontmatter"] = c.frontmatter ? frontmatter_json(std::move(*c.frontmatter)) : Json(nullptr);
  return out;
}

Json data_json(CsvContent&& c) {
  Json out = object_with_room(4);
  out["headers"] = text_list(std::move(c.headers));
  out["rows"] = list_of(std::move(c.rows), text_list);
  out["row_count"] = c.row_count;
  out["column_count"] = c.column_count;
  return out;
}

// The document goes in as one JSON string, not as nested values: a file holding {"a":1} gives a
// `raw` of seven characters.
Json data_json(JsonContent&& c) {
  Json out = object_with_room(3);
  out["raw"] = std::move(c.raw);
  out["size_bytes"] = c.size_bytes;
  out["depth"] = c.depth;
  return out;
}

Json data_json(YamlContent&& c) {
  Json out = object_with_room(2);
  out["raw"] = std::move(c.raw);
  out["documents"] = c.documents;
  return out;
}

Json data_json(FountainContent&& c) {
  Json out = object_with_room(4);
  Json page = object_with_room(c.title_page.size());
  // The map's keys are const, so each is copied while its value is moved. Members are added in
  // sorted key order, not in the order of the file.
  for (auto& [key, value] : c.title_page) page[key] = std::move(value);
  out["title_page"] = std::move(page);
  out["elements"] = list_of(std::move(c.elements), element_json);
  out["scene_count"] = c.scene_count;
  out["page_estimate"] = c.page_estimate;
  return out;
}

Json data_json(IniContent&& c) {
  Json out = object_with_room(2);
  out["sections"] = list_of(std::move(c.sections), section_json);
  out["global"] = list_of(std::move(c.global), entry_json);
  return out;
}

Json data_json(CodeContent&& c) {
  Json out = object_with_room(3);
  out["language"] = std::move(c.language);
  out["raw"] = std::move(c.raw);
  out["line_count"] = c.line_count;
  return out;
}

// Indexed by the variant's index, so the order must follow ParsedContent: index 2, a CsvContent,
// gives "Csv".
constexpr const char* kFormatTags[] = {"Plaintext", "Markdown", "Csv", "Json",
                                       "Yaml",      "Fountain", "Ini", "Code"};
// Catches an alternative added or removed without its tag, but not two tags swapped.
static_assert(std::size(kFormatTags) == std::variant_size_v<ParsedContent>);

constexpr const char* kElementTags[] = {"SceneHeading",  "Action",     "Character", "Dialogue",
                                        "Parenthetical", "Transition", "Note",      "PageBreak"};
static_assert(std::size(kElementTags) == std::variant_size_v<FountainElement>);

}  // namespace

const char* format_tag(const ParsedContent& content) { return kFormatTags[content.index()]; }

const char* element_tag(const FountainElement& element) { return kElementTags[element.index()]; }

// Converts a copy, since the converter moves the strings out of what it is given.
Json to_json(const TocEntry& entry) { return toc_json(TocEntry(entry)); }
Json to_json(const Frontmatter& frontmatter) { return frontmatter_json(Frontmatter(frontmatter)); }
Json to_json(const FountainElement& element) { return element_json(FountainElement(element)); }
Json to_json(const IniEntry& entry) { return entry_json(IniEntry(entry)); }
Json to_json(const IniSection& section) { return section_json(IniSection(section)); }
Json to_json(const ParsedContent& content) { return to_json(ParsedContent(content)); }

Json to_json(ParsedContent&& content) {
  Json out = object_with_room(2);
  out["format"] = format_tag(content);
  // Each alternative needs a data_json overload, so a format added to the variant without one
  // fails to compile here.
  out["data"] =
      std::visit([](auto&& data) { return data_json(std::move(data)); }, std::move(content));
  return out;
}

}  // namespace doroze
