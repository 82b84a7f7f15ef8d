#include "formats/markdown.hpp"

#include <gtest/gtest.h>

#include "formats/registry.hpp"

namespace doroze {
namespace {

Result<ParsedContent> parse_file(std::string_view bytes) {
  static const FormatRegistry registry = new_format_registry();
  const FormatHandler* handler = detect_format(registry, "/notes/doc.md");
  EXPECT_NE(handler, nullptr);
  return handler->parse(bytes, "/notes/doc.md");
}

TEST(MarkdownParse, AnswersTheMarkdownVariantAsJson) {
  auto parsed = parse_file(
      "---\r\ntitle: \"An \\\"article\\\"\"\r\nfeed: \"f1\"\r\nfetched: 2024-05-02\r\n---\r\n"
      "# Intro {#x}\n\nText[^1] & more.\n\n[^1]: Note\n");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(
      to_compact(to_json(*parsed)),
      R"({"format":"Markdown","data":{"html":"<h1 id=\"intro\">Intro</h1>\n<p>Text<sup class=\"footnote-reference\"><a href=\"#1\">1</a></sup> &amp; more.</p>\n)"
      R"(<div class=\"footnote-definition\" id=\"1\"><sup class=\"footnote-definition-label\">1</sup>\n<p>Note</p>\n</div>\n",)"
      R"("toc":[{"level":1,"text":"Intro","id":"intro"}],)"
      R"("frontmatter":{"title":"An \"article\"","date":"2024-05-02","tags":[],"source":null,"author":null},)"
      R"("raw_html":[]}})");
}

TEST(MarkdownParse, WritesAMissingFrontmatterAsNull) {
  auto parsed = parse_file("plain *text*");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(
      to_compact(to_json(*parsed)),
      R"({"format":"Markdown","data":{"html":"<p>plain <em>text</em></p>\n","toc":[],"frontmatter":null,"raw_html":[]}})");
}

// The page cleans what follows the document's own HTML apart from it, so it is told where that
// HTML is: start and end of each run in the page's string indices (UTF-16), runs joined.
TEST(MarkdownParse, NotesWhereTheDocumentsOwnHtmlIs) {
  auto parsed = parse_file("é 😀 <b>bold</b>\n\n<div>\n<p>raw</p>\n</div>\n\n## After\n");
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& content = std::get<MarkdownContent>(*parsed);
  ASSERT_EQ(content.html,
            "<p>\xC3\xA9 \xF0\x9F\x98\x80 <b>bold</b></p>\n<div>\n<p>raw</p>\n</div>\n"
            "<h2 id=\"after\">After</h2>");
  // "<p>é 😀 " is 3 + 1 + 1 + 2 + 1 units, so <b> is at 8; the block's three lines are one run.
  EXPECT_EQ(content.raw_html, (std::vector<std::uint32_t>{8, 11, 15, 19, 24, 48}));
}

// A leading byte-order mark is no part of the text: the frontmatter and the first heading after
// it are read as in a file saved without one; a mark further on stays text.
TEST(MarkdownParse, DropsALeadingByteOrderMark) {
  auto parsed = parse_file("\xEF\xBB\xBF---\ntitle: T\n---\n");
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& front = std::get<MarkdownContent>(*parsed);
  ASSERT_TRUE(front.frontmatter);
  EXPECT_EQ(front.frontmatter->title, "T");
  EXPECT_EQ(front.html, "");

  parsed = parse_file("\xEF\xBB\xBF# Title\n\n\xEF\xBB\xBFtext\n");
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& heading = std::get<MarkdownContent>(*parsed);
  EXPECT_EQ(heading.html, "<h1 id=\"title\">Title</h1>\n<p>\xEF\xBB\xBFtext</p>\n");
  ASSERT_EQ(heading.toc.size(), 1u);
  EXPECT_EQ(heading.toc[0].text, "Title");
}

TEST(MarkdownParse, OneInvalidByteAnywhereFailsTheWholeParse) {
  std::string text = "# Title\n\n```\ncode\n```\n";
  text.insert(text.find("code") + 2, "\xC3");
  auto parsed = parse_file(text);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "encoding error: invalid utf-8 sequence of 1 bytes from index 15");
}

}  // namespace
}  // namespace doroze
