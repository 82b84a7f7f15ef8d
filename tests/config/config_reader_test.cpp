/*
 * Checks the conversion between JSON and DorozeConfig in memory, without files. Most tests take
 * one complete record, alter it through `changed`, pass it to read_json and look at either the
 * resulting struct or the exact error text. The reader is strict about types and integer ranges
 * but fills in optional fields and drops unknown keys. The writer tests go the other way and pin
 * the text that to_json and to_compact produce.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.hpp"

namespace doroze {
namespace {

// A record in the object form with every field present and no field at its default.
Json full_record() {
  // The second directory leaves out `enabled_formats`, so the complete record also covers an
  // absent optional key.
  return Json::parse(R"({
    "directories": [{"path": "/lib/a", "enabled_formats": ["markdown"]}, {"path": "/lib/b"}],
    "defaults": {"enabled_formats": ["markdown", "csv"]},
    "appearance": {"theme": "night", "font": "mono", "font_size": 20, "vibrancy": false,
                   "board_opacity": 0.5, "board_follows": "system",
                   "quick_selector_themes": ["night"]},
    "layout": {"left_sidebar_width": 300, "right_sidebar_width": 280, "island_position": "Top",
               "left_sidebar_visible": false, "right_sidebar_visible": true,
               "bottom_bar_height": 40, "sheet_radius": 12, "sidebar_footer_height": 200},
    "onboarded": true,
    "claude_docs_enabled": true,
    "claude_docs_sources": ["/home/ana/.claude/plans"],
    "sidebar_sections": {"directories_collapsed": true, "claude_docs_collapsed": false,
                         "feeds_collapsed": true, "saved_collapsed": false,
                         "bookmarks_collapsed": true}
  })");
}

// `pointer` is a JSON Pointer such as `/directories/0/path`, where a number selects an array
// element.
struct Change {
  std::string pointer;
  std::string value;  // JSON text; empty removes the key
};

// Applies the changes in order to a fresh copy, so the cases cannot influence one another.
Json changed(std::vector<Change> changes) {
  Json record = full_record();
  for (const Change& c : changes) {
    const Json::json_pointer at(c.pointer);
    if (c.value.empty()) {
      // Removal goes through the parent and erases by key, so it works for object members and not
      // for array elements.
      record[at.parent_pointer()].erase(at.back());
    } else {
      // Indexing a non-const record creates a missing key, so a change can add a member as well as
      // replace one.
      record[at] = Json::parse(c.value);
    }
  }
  return record;
}

TEST(ConfigReader, RefusesABrokenFieldWithTheReasonOfTheFirstFault) {
  // Two kinds of fault are kept apart. An integer outside 0 to 65535 is an invalid value, while a
  // number written with a fraction or exponent is an invalid type, even when it is whole: `2.4e2`
  // is read as 240.0 and refused. In the positional form an element may not be skipped where the
  // object form allows it, so `["/lib/a"]` fails although `{"path": "/lib/b"}` is accepted.
  const struct {
    std::vector<Change> changes;
    std::string reason;
  } cases[] = {
      {{{"/layout", ""}}, "missing field `layout`"},
      {{{"/directories", ""}}, "missing field `directories`"},
      {{{"/layout", ""}, {"/defaults", ""}}, "missing field `defaults`"},
      {{{"/appearance/theme", ""}}, "missing field `theme`"},
      {{{"/directories/1", R"({"enabled_formats": null})"}}, "missing field `path`"},
      {{{"/appearance/font_size", "70000"}}, "invalid value: integer `70000`, expected u16"},
      {{{"/appearance/font_size", "-1"}}, "invalid value: integer `-1`, expected u16"},
      {{{"/appearance/font_size", "18.5"}}, "invalid type: floating point `18.5`, expected u16"},
      {{{"/layout/left_sidebar_width", "240.0"}},
       "invalid type: floating point `240.0`, expected u16"},
      {{{"/layout/sheet_radius", "2.4e2"}}, "invalid type: floating point `240.0`, expected u16"},
      {{{"/layout/island_position", R"("top")"}},
       "unknown variant `top`, expected `Top` or `Bottom`"},
      {{{"/layout/island_position", R"({"Middle": null})"}},
       "unknown variant `Middle`, expected `Top` or `Bottom`"},
      {{{"/layout/island_position", R"({"Top": 1})"}}, "invalid type: integer `1`, expected unit"},
      {{{"/layout/island_position", "3"}}, "invalid type: integer `3`, expected string or map"},
      {{{"/defaults/enabled_formats", "null"}}, "invalid type: null, expected a sequence"},
      {{{"/onboarded", R"("yes")"}}, R"(invalid type: string "yes", expected a boolean)"},
      {{{"/onboarded", "null"}}, "invalid type: null, expected a boolean"},
      {{{"/directories/0/path", "5"}}, "invalid type: integer `5`, expected a string"},
      {{{"/claude_docs_sources", "[1]"}}, "invalid type: integer `1`, expected a string"},
      {{{"/claude_docs_sources", "{}"}}, "invalid type: map, expected a sequence"},
      {{{"/appearance/board_opacity", R"("x")"}}, R"(invalid type: string "x", expected f32)"},
      {{{"/layout", R"("x")"}}, R"(invalid type: string "x", expected struct LayoutConfig)"},
      {{{"/sidebar_sections", "null"}}, "invalid type: null, expected struct SidebarSections"},
      {{{"/appearance/vibrancy", "1"}}, "invalid type: integer `1`, expected a boolean"},
      // A bad value is reported before a missing key, and keys are examined in byte order.
      {{{"/layout", ""}, {"/onboarded", "0"}}, "invalid type: integer `0`, expected a boolean"},
      {{{"/directories", "true"}, {"/appearance/font", "[]"}},
       "invalid type: sequence, expected a string"},
      // Positional forms: required elements must be there, extra ones fail.
      {{{"/directories/0", R"(["/lib/a"])"}},
       "invalid length 1, expected struct DirectoryConfig with 2 elements"},
      {{{"/defaults", R"([["csv"], 1])"}}, "invalid length 2, expected fewer elements in array"},
      {{{"/layout", "[240, 260, \"Top\", true]"}},
       "invalid length 4, expected struct LayoutConfig with 8 elements"},
  };
  for (const auto& c : cases) {
    const Json record = changed(c.changes);
    auto read = read_json<DorozeConfig>(record);
    ASSERT_FALSE(read.ok()) << record.dump();
    // The reason names the field or the value but no position in the record. Callers see these
    // texts, so they are compared whole.
    EXPECT_EQ(read.error(), c.reason) << record.dump();
  }
}

TEST(ConfigReader, RefusesAnOpacityThatWouldBecomeInfinity) {
  // These are finite as doubles but lie beyond the 32-bit limit of about 3.4028235e38, so
  // narrowing them would give infinity, which JSON cannot express.
  for (const char* huge : {"1e39", "-3.5e38", "1e300"}) {
    auto read = read_json<DorozeConfig>(changed({{"/appearance/board_opacity", huge}}));
    ASSERT_FALSE(read.ok()) << huge;
    // Just the start and the end are compared, which leaves open how such a large number is
    // spelled.
    EXPECT_TRUE(read.error().starts_with("invalid value: floating point `")) << read.error();
    EXPECT_TRUE(read.error().ends_with("`, expected f32")) << read.error();
  }
  // The largest finite 32-bit value still fits.
  auto largest = read_json<DorozeConfig>(changed({{"/appearance/board_opacity", "3.4028234e38"}}));
  ASSERT_TRUE(largest.ok()) << largest.error();
  // 3.4028234e38 lies about 0.7e31 below the largest float, and neighbouring floats are about 2e31
  // apart there, so it rounds to that maximum.
  EXPECT_EQ(largest->appearance.board_opacity, std::numeric_limits<float>::max());
}

TEST(ConfigReader, ReadsEveryFieldOfTheObjectForm) {
  auto read = read_json<DorozeConfig>(full_record());
  ASSERT_TRUE(read.ok()) << read.error();
  const DorozeConfig& c = *read;
  ASSERT_EQ(c.directories.size(), 2u);
  EXPECT_EQ(c.directories[0].enabled_formats, std::vector<std::string>{"markdown"});
  // A key that is absent and one that is null both read as nullopt.
  EXPECT_EQ(c.directories[1].enabled_formats, std::nullopt);
  EXPECT_EQ(c.appearance.board_opacity, 0.5f);
  EXPECT_EQ(c.layout.island_position, IslandPosition::Top);
  EXPECT_EQ(c.layout.sidebar_footer_height, 200);
  EXPECT_TRUE(c.sidebar_sections.bookmarks_collapsed);
  // Written back, it is the same object, member for member and in order.
  EXPECT_EQ(to_json(c).dump(), Json(changed({{"/directories/1/enabled_formats", "null"}})).dump());
}

// The removed keys held other values in the full record, such as 40 for the bottom bar, so the
// numbers checked below can only come from the defaults.
TEST(ConfigReader, MissingOptionalFieldsTakeTheirDefaults) {
  auto read = read_json<DorozeConfig>(changed({{"/claude_docs_enabled", ""},
                                               {"/claude_docs_sources", ""},
                                               {"/sidebar_sections", ""},
                                               {"/appearance/board_opacity", ""},
                                               {"/appearance/board_follows", ""},
                                               {"/appearance/quick_selector_themes", ""},
                                               {"/layout/bottom_bar_height", ""},
                                               {"/layout/sheet_radius", ""},
                                               {"/layout/sidebar_footer_height", ""},
                                               {"/directories/0/enabled_formats", ""}}));
  ASSERT_TRUE(read.ok()) << read.error();
  const DorozeConfig& c = *read;
  EXPECT_FALSE(c.claude_docs_enabled);
  EXPECT_TRUE(c.claude_docs_sources.empty());
  EXPECT_EQ(c.sidebar_sections, SidebarSections{});
  // The default is a 32-bit 0.8, so it is compared with a float literal; the double 0.8 is a
  // different number.
  EXPECT_EQ(c.appearance.board_opacity, 0.8f);
  EXPECT_EQ(c.appearance.board_follows, "theme");
  EXPECT_TRUE(c.appearance.quick_selector_themes.empty());
  EXPECT_EQ(c.layout.bottom_bar_height, 36);
  EXPECT_EQ(c.layout.sheet_radius, 10);
  EXPECT_EQ(c.layout.sidebar_footer_height, 180);
  EXPECT_EQ(c.directories[0].enabled_formats, std::nullopt);
}

TEST(ConfigReader, UnknownKeysAreDroppedAtEveryLevel) {
  Json record = full_record();
  record["zoom"] = 3;
  record["layout"]["ruler"] = Json::array({1, 2});
  record["directories"][0]["colour"] = "red";
  auto read = read_json<DorozeConfig>(record);
  ASSERT_TRUE(read.ok()) << read.error();
  // The three key names occur nowhere else in the record, so searching the written text for them
  // is enough to show that they were dropped.
  const std::string written = to_compact(to_json(*read));
  for (const char* key : {"zoom", "ruler", "colour"}) {
    EXPECT_EQ(written.find(key), std::string::npos) << key;
  }
}

TEST(ConfigReader, AcceptsThePositionalAndTaggedForms) {
  // Arrays stand for structs, with elements in declaration order. Trailing optional fields may be
  // left out: the record stops after `onboarded`, the appearance after `vibrancy`, and the layout
  // after `bottom_bar_height`.
  auto read = read_json<DorozeConfig>(Json::parse(R"([
    [["/lib/a", null], ["/lib/b", ["csv"]]],
    [["markdown"]],
    ["paper", "sans", 16, true],
    [200, 220, {"Top": null}, true, false, 30],
    false
  ])"));
  ASSERT_TRUE(read.ok()) << read.error();
  const DorozeConfig& c = *read;
  // In this form a directory needs its second element, so the null has to be written out.
  EXPECT_EQ(c.directories[0], (DirectoryConfig{"/lib/a", std::nullopt}));
  EXPECT_EQ(c.directories[1], (DirectoryConfig{"/lib/b", std::vector<std::string>{"csv"}}));
  EXPECT_EQ(c.defaults.enabled_formats, std::vector<std::string>{"markdown"});
  EXPECT_EQ(c.appearance.font_size, 16);
  EXPECT_EQ(c.appearance.board_opacity, 0.8f);
  // The tagged form `{"Top": null}` means the same as the string `"Top"`; a payload other than
  // null is refused.
  EXPECT_EQ(c.layout.island_position, IslandPosition::Top);
  EXPECT_EQ(c.layout.bottom_bar_height, 30);
  // The layout array has six elements, so the seventh field, sheet_radius, takes its default of
  // 10.
  EXPECT_EQ(c.layout.sheet_radius, 10);
  EXPECT_FALSE(c.claude_docs_enabled);
}

// The type is the one limit the reader enforces: 65535 is the largest u16 and is kept, and a
// negative opacity passes as a float. Code that uses these values cannot rely on them being
// sensible.
TEST(ConfigReader, KeepsValuesBeyondTheDocumentedRanges) {
  auto read = read_json<DorozeConfig>(changed({{"/appearance/board_opacity", "-2"},
                                               {"/layout/sheet_radius", "500"},
                                               {"/layout/bottom_bar_height", "65535"},
                                               {"/appearance/font_size", "0"}}));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->appearance.board_opacity, -2.0f);
  EXPECT_EQ(read->layout.sheet_radius, 500);
  EXPECT_EQ(read->layout.bottom_bar_height, 65535);
  const Json written = to_json(*read);
  // The fraction is written even for a whole number, so the value stays a float when the file is
  // read again.
  EXPECT_EQ(written["appearance"]["board_opacity"].dump(), "-2.0");
}

TEST(ConfigWriter, WritesTheOpacityAsItsShortestDecimal) {
  DorozeConfig config = default_config();
  // Widened to a double, 0.8f is 0.800000011920929, and that must not reach the file.
  for (const auto& [value, text] : std::vector<std::pair<float, std::string>>{
           {0.8f, "0.8"}, {1.0f, "1.0"}, {0.1f, "0.1"}, {1.5f, "1.5"}}) {
    config.appearance.board_opacity = value;
    // The comma belongs to the search: without it, `0.8` would also match the start of
    // `0.800000011920929`. It is there because another key follows the opacity.
    EXPECT_NE(to_compact(to_json(config)).find("\"board_opacity\":" + text + ","),
              std::string::npos)
        << text;
  }
}

TEST(ConfigWriter, CompactFormHasNoWhitespaceAndEscapesControlCharacters) {
  DorozeConfig config = default_config();
  // One path with a backslash, quotes, a newline, a control character and a non-ASCII letter. It
  // must not contain `: ` or `, `, because the two checks for whitespace search the whole text.
  config.directories = {{"C:\\Users\\ana \"docs\"\n\x01é", std::nullopt}};
  const std::string text = to_compact(to_json(config));
  EXPECT_EQ(text.find(": "), std::string::npos);
  EXPECT_EQ(text.find(", "), std::string::npos);
  EXPECT_NE(text.find(R"("path":"C:\\Users\\ana \"docs\"\n\u0001é","enabled_formats":null)"),
            std::string::npos)
      << text;
  // Reading the text back shows that the escaping loses nothing.
  auto back = read_json<DorozeConfig>(Json::parse(text));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, config);
}

}  // namespace
}  // namespace doroze
