#include "formats/export_page.hpp"

#include <gtest/gtest.h>

#include "formats/markdown_frontmatter.hpp"

namespace doroze {
namespace {

TEST(ExportFrontmatter, TitleAndBodyFollowOneRule) {
  struct Case {
    const char* text;
    std::optional<std::string> title;
    const char* body;
  } cases[] = {
      {"# Plain\n", std::nullopt, "# Plain\n"},
      {"---\ntitle: Trip\nauthor: Ann\n---\nBody\n", "Trip", "\nBody\n"},
      {"\n  \t---\ntitle: Spaced\n---\nx", "Spaced", "\nx"},
      {"\xEF\xBB\xBF---\ntitle: Bom\n---\nx", std::nullopt, "\xEF\xBB\xBF---\ntitle: Bom\n---\nx"},
      {"---\ntitle: Never closed\n", std::nullopt, "---\ntitle: Never closed\n"},
      {"---\ntitle: \"\"\ntitle: Real\n---\n", "Real", "\n"},
      {"---\ntitle: \"It's done'\"\n---\n", "It's done'", "\n"},  // quotes inside are kept
      {"---\nTitle: Capital\n---\n", std::nullopt, "\n"},
      {"---\r\ntitle: Crlf \r\n---\r\nx", "Crlf", "\r\nx"},
      {"---\ntitle: Four\n----\nrest", "Four", "-\nrest"},
      {"--- title: Opening line\n---\n", "Opening line", "\n"},
      {"---title: Same line\n---\n", "Same line", "\n"},
      {"---\n  title:   Indented\u3000\n---\n", "Indented", "\n"},
      {"---\ntitle: \"Say \\\"hi\\\"\"\n---\n", "Say \"hi\"", "\n"},
  };
  // The export reads frontmatter through the viewer's reader.
  for (const auto& c : cases) {
    const markdown::FrontmatterSplit split = markdown::split_frontmatter(c.text);
    EXPECT_EQ(split.frontmatter ? split.frontmatter->title : std::nullopt, c.title) << c.text;
    EXPECT_EQ(split.body, c.body) << c.text;
  }
}

TEST(ExportTitle, StemOfThePath) {
  struct Case {
    const char* path;
    const char* stem;
  } cases[] = {
      {"/docs/Trip plan.md", "Trip plan"},
      {"/docs/archive.tar.md", "archive.tar"},
      {"/docs/.md", ".md"},
      {"/docs/README", "README"},
      {"C:\\Users\\a\\notes.md", "notes"},
      {"/docs/folder/", "folder"},
      {"/", "Untitled"},
      {"", "Untitled"},
      {"/docs/..", "Untitled"},
  };
  for (const auto& c : cases) EXPECT_EQ(export_title_from_path(c.path), c.stem) << c.path;
}

TEST(ExportPaletteColours, OnlyCssColoursPass) {
  for (const char* good :
       {"#fff", "#FFFA", "#f5efe6", "#f5efe680", "red", "RebeccaPurple", "transparent",
        "rgba(140, 80, 30, 0.2)", "rgb(10 20 30 / 50%)", "hsl(120deg 50% 50%)",
        "oklch(0.7 0.1 200)", "color-mix(in srgb, #ebe3d8 40%, transparent)",
        "color(display-p3 1 0 0)"}) {
    EXPECT_TRUE(is_css_colour(good)) << good;
  }
  for (const char* bad :
       {"", "#ggg", "#12345", "blurple", "red;", "red</style><script>alert(1)</script>",
        "rgb(1,2,3); background:url(x)", "url(http://x)", "rgb(1,2,3", "rgb(1,2,3))",
        "expression(alert(1))", "var(--x)", "rgb(\"1\")", "red }", "#fff\n"}) {
    EXPECT_FALSE(is_css_colour(bad)) << bad;
  }
}

TEST(ExportPaletteColours, ThemeJsonFillsKeysAndFallsBackPerKey) {
  const ExportPalette defaults = export_palette(std::nullopt);
  EXPECT_EQ(defaults.content_bg, "#f5efe6");
  EXPECT_EQ(defaults.chrome_border, "rgba(60, 50, 40, 0.1)");
  EXPECT_EQ(defaults.blockquote_bg, "color-mix(in srgb, #ebe3d8 40%, transparent)");

  for (const char* ignored : {"not json", "[]", "{\"accent\": 1}", "{\"accent\":\"red\"} x",
                              "\xEF\xBB\xBF{\"accent\":\"red\"}"}) {
    EXPECT_EQ(export_palette(ignored).accent, "#8c5020") << ignored;
  }

  const ExportPalette themed = export_palette(
      R"( {"content-code-bg":"#101010","accent":"red","accent":"blue",
          "content-text":"red</style><script>x</script>","Accent":"green"} )");
  EXPECT_EQ(themed.content_code_bg, "#101010");
  EXPECT_EQ(themed.blockquote_bg, "color-mix(in srgb, #101010 40%, transparent)");
  EXPECT_EQ(themed.accent, "blue");
  EXPECT_EQ(themed.content_text, "#3c3228");
  EXPECT_EQ(themed.content_bg, "#f5efe6");
}

TEST(ExportPageTemplate, FillsEveryPlaceholderInOnePass) {
  ExportPalette palette = export_palette(std::nullopt);
  palette.content_heading = "#000001";
  palette.chrome_text_muted = "#000002";
  const std::string page = export_page_html("A & <B>", palette, "<p>@@title@@</p>");

  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">", 0),
            0u);
  EXPECT_NE(page.find("<title>A &amp; &lt;B&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("<body>\n<p>@@title@@</p>\n</body>\n</html>"), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 7), "</html>");
  EXPECT_EQ(page.find("@@", 0), page.find("@@title@@</p>"));

  auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (auto at = page.find(needle); at != std::string::npos; at = page.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("#000001"), 3u);  // h1, h2, strong
  EXPECT_EQ(count("#000002"), 5u);  // h4, h5/h6, blockquote, th, footnotes
  EXPECT_NE(page.find(".footnote-definition {"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);

  EXPECT_NE(export_page_html("t", palette, "").find("<body>\n\n</body>"), std::string::npos);
}

}  // namespace
}  // namespace doroze
