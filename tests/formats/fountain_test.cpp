/*
 * Checks that parse_fountain turns screenplay text into a title page, a list of typed elements, a
 * scene count and a page estimate. The tests feed text through script(), which unwraps the parsed
 * result, and the body tests pass that on to shown(), which flattens the elements into short
 * strings so a table row can state its whole expectation. The tables fix the order in which the
 * line rules are tried, so a change to one rule can show up in rows about another. The last test
 * covers input that must be refused.
 */
#include <gtest/gtest.h>

#include "formats/parsers.hpp"

namespace doroze {
namespace {

// A failed parse is recorded with its message and yields empty content, so the calling test
// carries on and reports its own mismatches too.
FountainContent script(std::string_view input) {
  auto parsed = parse_fountain(input, "film.fountain");
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return parsed.ok() ? std::get<FountainContent>(*parsed) : FountainContent{};
}

// Elements as "Kind:text" for compact comparison; a scene number is shown after "#".
std::vector<std::string> shown(const FountainContent& s) {
  std::vector<std::string> out;
  for (const FountainElement& e : s.elements) {
    std::string kind(variant_name(e));
    // The last branch takes every remaining kind through its `text` member, so an element type
    // without one will not compile until it gets a branch of its own.
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, fountain::PageBreak>) {
            out.push_back(kind);
          } else if constexpr (std::is_same_v<V, fountain::Character>) {
            out.push_back(kind + ":" + v.name);
          } else if constexpr (std::is_same_v<V, fountain::SceneHeading>) {
            // Text and number are joined with no space: "INT. HOUSE - DAY #12#" shows as "INT.
            // HOUSE - DAY#12", while a "#" after a space, as in "INT. HOUSE #12", is still part of
            // the text.
            out.push_back(kind + ":" + v.text + (v.scene_number ? "#" + *v.scene_number : ""));
          } else {
            out.push_back(kind + ":" + v.text);
          }
        },
        e);
  }
  return out;
}

TEST(FountainParser, ReadsTheTitlePageFromTheLinesBeforeTheFirstBlankLine) {
  struct Case {
    std::string_view input;
    TitlePage page;
    std::vector<std::string> elements;
  };
  // A key's value is only what stands on its own line: the indented lines under "Title:" are
  // dropped and the value stays empty. A first line such as "FADE IN:" counts as a key, a repeated
  // key keeps its last value, and a line with an empty key is skipped. Without a colon in the
  // first line there is no title page.
  const Case cases[] = {
      {"Title: Big Fish\nAuthor: John August\n\nINT. HOUSE - DAY\n",
       {{"Title", "Big Fish"}, {"Author", "John August"}},
       {"SceneHeading:INT. HOUSE - DAY"}},
      {"Title: Big Fish\r\nAuthor: John August\r\n\r\nINT. HOUSE - DAY\r\n",
       {{"Title", "Big Fish"}, {"Author", "John August"}},
       {"SceneHeading:INT. HOUSE - DAY"}},
      {"Title:\n    _**BRICK & STEEL**_\n    FULL RETIRED\nCredit: by\n\nAction.\n",
       {{"Title", ""}, {"Credit", "by"}},
       {"Action:Action."}},
      {"FADE IN:\n\nINT. A\n", {{"FADE IN", ""}}, {"SceneHeading:INT. A"}},
      {"\nTitle: Late\n\nText\n", {}, {"Action:Title: Late", "Action:Text"}},
      {"Title: One\nTitle: Two\n : no key\n", {{"Title", "Two"}}, {}},
      {"Just action.\n", {}, {"Action:Just action."}},
  };
  for (const Case& c : cases) {
    const FountainContent got = script(c.input);
    EXPECT_EQ(got.title_page, c.page) << c.input;
    EXPECT_EQ(shown(got), c.elements) << c.input;
  }
}

TEST(FountainParser, DecidesEachBodyLineByTheFirstRuleThatApplies) {
  struct Case {
    std::string_view body;
    std::vector<std::string> elements;
  };
  // A cue needs capitals, a blank line or the start before it, and a line of text right after it;
  // "BOB" fails when it follows "Walks in." directly or stands last. Once a cue is open, lines
  // stay dialogue until a blank line, even "INT. HOUSE" and "CUT TO:". A forced heading loses one
  // dot, so "...and then" keeps two. Scene numbers lose trailing but not leading spaces, and text
  // after the closing "#" is dropped.
  const Case cases[] = {
      {"INT. HOUSE - DAY", {"SceneHeading:INT. HOUSE - DAY"}},
      {"int. house - day", {"SceneHeading:int. house - day"}},
      {"EXT ROAD", {"SceneHeading:EXT ROAD"}},
      {"i/e car", {"SceneHeading:i/e car"}},
      {"est. city", {"SceneHeading:est. city"}},
      {"\xC4\xB1nt. dotless", {"SceneHeading:\xC4\xB1nt. dotless"}},  // ı upper-cases to I
      {".OPENING", {"SceneHeading:OPENING"}},
      {"...and then", {"SceneHeading:..and then"}},
      {"INT. HOUSE - DAY #12#", {"SceneHeading:INT. HOUSE - DAY#12"}},
      {"INT. HOUSE #12", {"SceneHeading:INT. HOUSE #12"}},
      {"INT. A #1A # tail", {"SceneHeading:INT. A#1A"}},
      {"INT. A # 7 #", {"SceneHeading:INT. A# 7"}},
      {"CUT TO:", {"Transition:CUT TO:"}},
      {"cut to:", {"Action:cut to:"}},
      {"> THE END <", {"Transition:THE END <"}},
      {"> SMASH CUT TO:", {"Transition:SMASH CUT TO:"}},
      {"===", {"PageBreak"}},
      {"=====", {"PageBreak"}},
      {"==", {"Action:=="}},
      {"[[ a note with spaces ]]", {"Note: a note with spaces "}},
      {"[[note]] after", {"Action:[[note]] after"}},
      {"@McCLANE\nYippee.\n(beat)\nKi-yay.\n\nAfter.",
       {"Character:McCLANE", "Dialogue:Yippee.", "Parenthetical:(beat)", "Dialogue:Ki-yay.",
        "Action:After."}},
      {"BOB (V.O.)\nHello.", {"Character:BOB (V.O.)", "Dialogue:Hello."}},
      {"R2-D2\nBeep.", {"Character:R2-D2", "Dialogue:Beep."}},
      {"BOB\nINT. HOUSE\nCUT TO:", {"Character:BOB", "Dialogue:INT. HOUSE", "Dialogue:CUT TO:"}},
      {"Walks in.\nBOB\nHi.", {"Action:Walks in.", "Action:BOB", "Action:Hi."}},
      {"BOB\n\nAlone.", {"Action:BOB", "Action:Alone."}},
      {"Text.\n\nBOB", {"Action:Text.", "Action:BOB"}},
      {"Bob\nHi.", {"Action:Bob", "Action:Hi."}},
      {"\xE6\x9D\x8E\nHi.", {"Action:\xE6\x9D\x8E", "Action:Hi."}},  // a caseless letter
      {"   indented action   ", {"Action:indented action"}},
  };
  // A leading blank line keeps a first line with a colon out of the title page.
  for (const Case& c : cases) {
    EXPECT_EQ(shown(script("\n" + std::string(c.body))), c.elements) << c.body;
  }
  // Headings on adjacent lines count separately; no blank line is needed between them.
  EXPECT_EQ(script("INT. A\nEXT. B\nAction\n").scene_count, 2u);
}

TEST(FountainParser, EstimatesPagesFromTheBodyLines) {
  // Builds exactly n lines, text and blank in turn: 57 lines are 29 of text and 28 blank, so the
  // cases below show that blank lines count too.
  const auto lines = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i % 2 ? "\n" : "Line.\n";
    return s;
  };
  // The figures fit 56 lines to a page, rounded up, with a minimum of one page for an empty
  // script.
  const std::pair<std::size_t, std::uint32_t> cases[] = {
      {0, 1}, {1, 1}, {56, 1}, {57, 2}, {113, 3}};
  for (const auto& [n, pages] : cases) EXPECT_EQ(script(lines(n)).page_estimate, pages) << n;
  // The title page does not count.
  EXPECT_EQ(script("Title: T\n\n" + lines(56)).page_estimate, 1u);
  // Shows that the title line really was read as a title page, so the estimate above did not come
  // out right for another reason.
  EXPECT_EQ(script("Title: T\n\n" + lines(56)).title_page.size(), 1u);
}

TEST(FountainParser, FailsOnInvalidUtf8) {
  const auto parsed = parse_fountain("INT. A\n\xE2\x82", "x.fountain");
  ASSERT_FALSE(parsed.ok());
  // "INT. A\n" fills bytes 0 to 6, so the cut-off three-byte sequence starts at index 7.
  EXPECT_EQ(parsed.error(), "encoding error: incomplete utf-8 byte sequence from index 7");
}

}  // namespace
}  // namespace doroze
