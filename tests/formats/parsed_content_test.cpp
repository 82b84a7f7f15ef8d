/*
 * Pins the JSON text that a parsed document becomes, whatever its format, and checks that two ways
 * of writing it agree. The helper `written` builds a Json tree with to_json and prints it with
 * to_compact. One test holds that text against literal strings, a second uses it as the reference
 * for compact_text, and the last looks inside the tree of a screenplay. The comparisons are byte
 * for byte, so renaming or reordering a field fails here.
 */
#include "formats/parsed_content.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

// Takes its argument by value because to_json is handed an rvalue; the tests pass const values,
// which are copied here and stay usable afterwards.
std::string written(ParsedContent content) { return to_compact(to_json(std::move(content))); }

TEST(ParsedContentJson, WritesFormatThenDataWithFieldsInDeclarationOrder) {
  // Empty lists must come out as [] and absent optionals as null, never left out. An empty string
  // is not an absent one: the two Ini cases give "comment":null for nullopt and "comment":"" for
  // "". Counts are written as stored, not worked out from the data, so a row of three cells may
  // stand beside a column_count of 2.
  const std::pair<ParsedContent, std::string_view> cases[] = {
      {PlaintextContent{"a\nb", 2, "utf-8"},
       R"({"format":"Plaintext","data":{"text":"a\nb","line_count":2,"encoding":"utf-8"}})"},
      {MarkdownContent{"<p>x</p>", {}, std::nullopt, {}},
       R"({"format":"Markdown","data":{"html":"<p>x</p>","toc":[],"frontmatter":null,"raw_html":[]}})"},
      {MarkdownContent{"",
                       {{2, "Intro", "intro"}},
                       Frontmatter{"T", std::nullopt, {}, std::nullopt, std::nullopt},
                       {3, 7}},
       R"({"format":"Markdown","data":{"html":"","toc":[{"level":2,"text":"Intro","id":"intro"}],)"
       R"("frontmatter":{"title":"T","date":null,"tags":[],"source":null,"author":null},)"
       R"("raw_html":[3,7]}})"},
      {CsvContent{{"a", "b"}, {{"1"}, {"2", "3", "4"}}, 2, 2, false, std::nullopt},
       R"({"format":"Csv","data":{"headers":["a","b"],"rows":[["1"],["2","3","4"]],"row_count":2,"column_count":2,)"
       R"("rows_left_out":false,"file_row_count":null}})"},
      {CsvContent{{"a"}, {{"1"}}, 1, 1, true, 7},
       R"({"format":"Csv","data":{"headers":["a"],"rows":[["1"]],"row_count":1,"column_count":1,)"
       R"("rows_left_out":true,"file_row_count":7}})"},
      {JsonContent{"{}", 2, 1},
       R"({"format":"Json","data":{"raw":"{}","size_bytes":2,"depth":1}})"},
      {YamlContent{"a: 1\n", 1}, R"({"format":"Yaml","data":{"raw":"a: 1\n","documents":1}})"},
      {FountainContent{{}, {}, 0, 1},
       R"({"format":"Fountain","data":{"title_page":{},"elements":[],"scene_count":0,"page_estimate":1}})"},
      {IniContent{{}, {{"k", "v", std::nullopt}}},
       R"({"format":"Ini","data":{"sections":[],"global":[{"key":"k","value":"v","comment":null}]}})"},
      {IniContent{{{"s", {{"k", "", ""}}}}, {}},
       R"({"format":"Ini","data":{"sections":[{"name":"s","entries":[{"key":"k","value":"","comment":""}]}],"global":[]}})"},
      {CodeContent{"rust", "fn main() {}", 1},
       R"({"format":"Code","data":{"language":"rust","raw":"fn main() {}","line_count":1}})"},
  };
  for (const auto& [content, json] : cases) EXPECT_EQ(written(content), json);
}

// A command's answer is written straight to text (commands/routes.hpp): byte for byte what writing
// its tree gave, for every format, with large texts and many cells or entries.
TEST(ParsedContentJson, AnswersWrittenAsTextAreTheBytesOfTheirTrees) {
  // The quote and the tab, which JSON must escape, and a two-byte character come only after 200
  // KiB of plain letters, so a writer that copies long runs whole still has to notice them at the
  // end.
  const std::string large = std::string(200 * 1024, 'y') + "\"\t\xC3\xA9";
  CsvContent wide{{"h", "", "\"q\""}, {}, 0, 3, true, 90000};
  TextList cells;
  // Every third cell is empty, starting with the first: "", "1", "2", "", "4" and so on.
  for (int i = 0; i < 20000; ++i) cells.push_back(i % 3 == 0 ? "" : std::to_string(i));
  // Rows of 20000, zero and two cells under three headers: the row lengths need not match
  // column_count.
  wide.rows = {cells, {}, {"1", "2\n"}};
  wide.row_count = 3;
  IniContent many;
  for (int i = 0; i < 20000; ++i) {
    // Keys are all empty, and the comment is "c" for odd i and missing for even i, so entry 0 is
    // "", "0", null and entry 1 is "", "1", "c".
    many.global.push_back("", std::to_string(i),
                          i % 2 ? std::optional<std::string_view>("c") : std::nullopt);
  }
  // Puts a present but empty comment next to a missing one, which must stay "" and null in both
  // writers.
  many.sections.push_back({"s", {{"k", "v", ""}, {"", "", std::nullopt}}});
  FountainContent script{
      {{"Title", "T"}},
      {fountain::SceneHeading{"INT.", "1"}, fountain::PageBreak{}, fountain::Dialogue{large}},
      1,
      2};
  const ParsedContent answers[] = {
      PlaintextContent{large, 2, "utf-8"},
      PlaintextContent{"", 0, "utf-8"},
      MarkdownContent{large, {{2, "Intro", "intro"}}, Frontmatter{"T", "2026", {"a"}, {}, {}}, {}},
      wide,
      CsvContent{},
      JsonContent{large, 7, 1},
      YamlContent{"a: 1\n", 1},
      script,
      many,
      CodeContent{"rust", large, 1},
  };
  for (const ParsedContent& answer : answers) {
    const std::string tree = written(answer);
    // compact_text is given an rvalue, so it gets a copy; `answer` is still needed whole for the
    // failure message.
    ParsedContent taken = answer;
    EXPECT_EQ(compact_text(std::move(taken)).text, tree) << variant_name(answer);
  }
}

// An optional field inside an element is written as null, as with the second heading's
// scene_number, but a page break has no "content" key at all.
TEST(ParsedContentJson, WritesScreenplayElementsTypeFirstAndPageBreaksAsTheTagAlone) {
  FountainContent script;
  script.title_page = {{"Title", "Big Fish"}, {"Author", ""}};
  script.elements = {
      fountain::SceneHeading{"INT. HOUSE - DAY", "12"},
      fountain::SceneHeading{"EXT. ROAD", std::nullopt},
      fountain::Action{"He runs."},
      fountain::Character{"BOB (V.O.)"},
      fountain::Parenthetical{"(quietly)"},
      fountain::Dialogue{"Hi."},
      fountain::Transition{"CUT TO:"},
      fountain::Note{" a note "},
      fountain::PageBreak{},
  };
  script.scene_count = 2;
  script.page_estimate = 1;
  // The script is moved into the JSON here and must not be read after this line.
  const Json json = to_json(ParsedContent(std::move(script)));
  EXPECT_EQ(json["data"]["title_page"]["Title"], "Big Fish");
  EXPECT_EQ(json["data"]["title_page"]["Author"], "");
  // The pieces holding a name or text that ends in a parenthesis use the delimiter j, because the
  // )" inside them would otherwise end the raw string early.
  EXPECT_EQ(to_compact(json["data"]["elements"]),
            R"([{"type":"SceneHeading","content":{"text":"INT. HOUSE - DAY","scene_number":"12"}},)"
            R"({"type":"SceneHeading","content":{"text":"EXT. ROAD","scene_number":null}},)"
            R"({"type":"Action","content":{"text":"He runs."}},)"
            R"j({"type":"Character","content":{"name":"BOB (V.O.)"}},)j"
            R"j({"type":"Parenthetical","content":{"text":"(quietly)"}},)j"
            R"({"type":"Dialogue","content":{"text":"Hi."}},)"
            R"({"type":"Transition","content":{"text":"CUT TO:"}},)"
            R"({"type":"Note","content":{"text":" a note "}},)"
            R"({"type":"PageBreak"}])");
}

}  // namespace
}  // namespace doroze
