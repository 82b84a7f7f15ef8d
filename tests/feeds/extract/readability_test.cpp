/*
 * Runs article extraction over a corpus of stored pages and over pages built in place, and checks
 * what survives and what is dropped. The results are searched for substrings instead of being
 * compared whole, so a case fixes only the words it names. Most tests read the article as plain
 * text through one helper; the test of hostile markup looks at the serialized HTML instead, since
 * attributes and addresses don't show in the text. The comma counter, one of the parts that weigh
 * a paragraph, is called directly.
 */
#include "feeds/extract/readability.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "feeds/extract/page_text.hpp"
#include "feeds/extract/readability_figures.hpp"
#include "support/files.hpp"

namespace doroze::feeds {
namespace {

// Reads a page of the corpus by a path that starts at the source directory. A page that can't be
// read is reported by name and becomes an empty string, in which no article is found, so the
// ASSERT of the calling test fails too and stops it.
std::string corpus_page(const std::string& name) {
  auto page = read_regular_file(std::filesystem::path(DOROZE_SOURCE_DIR) /
                                "tests/feeds/extract/corpus" / name);
  EXPECT_TRUE(page.ok()) << name;
  return page.ok() ? *page : std::string();
}

// Gives the article's text, or no value if the page has no article, so callers can tell "nothing
// found" from "found, but empty". The content is a node of the document held in the same result
// and has to be read through that document.
std::optional<std::string> article_text(std::string_view html) {
  auto article = extract_readable(html, "https://site.example/");
  if (!article) return std::nullopt;
  return article->doc.text_content(article->content);
}

// What surrounds the articles of the corpus: navigation, sidebars, comments, share bars,
// footers, banners, hidden blocks.
constexpr std::string_view kClutter[] = {"About us",
                                         "Most read",
                                         "Sign up for our daily",
                                         "All rights reserved",
                                         "riverwatcher",
                                         "We use cookies",
                                         "Subscribe!",
                                         "Related",
                                         "Archives",
                                         "Edit this page",
                                         "Advertisement",
                                         "tracking fallback",
                                         "Screen-reader-hidden",
                                         "More on the floods"};

// The two phrases mark the ends of the article: the first fails if the opening is cut away, the
// last if extraction stops too early or picks only a part.
TEST(Readability, KeepsTheArticleOfEachPageShapeAndLeavesTheRestOut) {
  struct Case {
    std::string page;
    std::string_view first;  // the start of the article's first paragraph
    std::string_view last;   // words near its end
  };
  // Several pages carry the same prose in different layouts, such as the tournament text in 06 and
  // 09. When one of such a pair fails and the other passes, the layout is the place to look.
  const Case cases[] = {
      {"01-news.html", "Every spring the river", "through its streets"},
      {"02-blog.html", "Sourdough begins with a starter", "more than skill"},
      {"03-docs.html", "A compiler reads the source", "serve many languages"},
      {"04-longform.html", "The lighthouse on the northern point", "each spring"},
      {"05-lazy-images.html", "A small garden can feed", "following spring"},
      {"06-video.html", "The tournament in the old town hall", "away from work"},
      {"07-oldschool.html", "The new battery plant", "month to the next"},
      {"08-divs-only.html", "The public library reopened", "read online"},
      {"09-cookie-modal.html", "The tournament in the old town hall", "away from work"},
      {"10-recipe.html", "Sourdough begins", "gummy and dense"},
      {"11-forum.html", "A small garden", "high summer"},
      {"12-interview.html", "The new battery plant", "ten years"},
      {"13-listicle.html", "The lighthouse on the northern point", "each spring"},
      {"14-press.html", "The public library reopened", "read online"},
      {"15-paginated.html", "Type checking walks that tree", "many languages"},
      {"16-microdata.html", "Raised beds warm up", "following spring"},
      {"17-short.html", "The road to the harbour", "coast road instead"},
      {"18-hidden.html", "A young starter smells", "gummy and dense"},
      {"19-linkheavy.html", "Hydrologists at the regional office", "through its streets"},
      {"20-french.html", "La biblioth\u00e8que municipale", "nulle part o\u00f9 travailler"},
      {"21-datatable.html", "Every spring the river", "through its streets"},
      {"22-figures.html", "The new battery plant", "month to the next"},
      {"23-share-widgets.html", "Every spring the river", "the great lens above them"},
      {"24-timeline.html", "At dawn the river rose", "will enrich the meadows"},
  };
  for (const Case& c : cases) {
    auto text = article_text(corpus_page(c.page));
    // Has to be an ASSERT because text is dereferenced below; the first page without an article
    // therefore ends the test, and the pages after it are not tried.
    ASSERT_TRUE(text) << c.page;
    EXPECT_NE(text->find(c.first), std::string::npos) << c.page;
    EXPECT_NE(text->find(c.last), std::string::npos) << c.page;
    // Every phrase is sought in every page, whether or not that page contains it. The search is a
    // case-sensitive substring match, so an article added to the corpus must not use words such as
    // "Related" or "Archives" in its own prose.
    for (std::string_view clutter : kClutter)
      EXPECT_EQ(text->find(clutter), std::string::npos) << c.page << ": " << clutter;
  }
}

// Commas weigh a paragraph and keep a block of prose through cleaning, in every script that
// writes them: the fullwidth comma of Chinese and Japanese text is one, the ideographic
// enumeration comma is not.
TEST(Readability, CountsTheCommasOfEveryScript) {
  struct Case {
    std::string_view text;
    unsigned commas;
  };
  // The texts are UTF-8, where the fullwidth comma is the three bytes EF BC 8C. The row "cut
  // short" holds only the first two of them: it must count as none, and the counter must not look
  // past the end of the view for the third. In the row of six, each character is a different comma
  // form and counts once.
  const Case cases[] = {
      {"one, two, three", 2},
      {"\u6bcf\u5e74\u6625\u5929\uff0c\u6cb3\u6c34\uff0c\u519c\u6c11", 2},  // fullwidth
      {"\u0648\u060c \u0641\u060c", 2},                                     // Arabic
      {"\ufe50\ufe10\ufe11\u2e41\u2e34\u2e32", 6},
      {"\u6cb3\u6c34\u3001\u519c\u6c11", 0},  // the enumeration comma
      {"\u00e9,\u00d8,", 2},                  // lead bytes of other letters
      {"\xef\xbc", 0},                        // cut short
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(readability::count_commas(c.text), c.commas) << c.text;
}

// A table of data is kept with the block around it, whatever that block's class says: the
// results of an election stay in an article though their wrapper is named a widget.
TEST(Readability, KeepsTheBlockAroundATableOfData) {
  // With the header this makes seven rows of six cells. The header cells are td as well and there
  // is no caption, so nothing but its shape and contents marks the table as data and not as
  // layout.
  std::string rows;
  for (std::string_view ward : {"North", "South", "East", "West", "Harbour", "Mill"})
    rows += "<tr><td>" + std::string(ward) + "</td><td>1200</td><td>980</td><td>310</td>" +
            "<td>75</td><td>62%</td></tr>";
  const std::string page =
      "<body><article><h1>The council election</h1>"
      "<p>Voters in the valley chose a new council on Thursday, and the count, which ran late "
      "into the night, gave the river party a narrow lead over the harbour group.</p>"
      "<div class=\"results-widget\"><table><tr><td>Ward</td><td>River</td><td>Harbour</td>"
      "<td>Mill</td><td>Spoilt</td><td>Turnout</td></tr>" +
      rows +
      "</table></div>"
      "<p>The new council meets for the first time next week, when it will choose a mayor, "
      "settle the budget for the embankments and hear from the library, the school and the "
      "farmers about the floods.</p>"
      "<p>Turnout rose in every ward but one, and the clerk said the new polling station by the "
      "harbour, which opened this year in the old fish market, had drawn voters who had never "
      "made the trip up the hill to the town hall before.</p>"
      "<p>Counting took longer than planned, since the ballots of the mill ward arrived by boat "
      "after the road flooded again in the evening, but the result was declared before dawn.</p>"
      "</article></body>";
  auto text = article_text(page);
  ASSERT_TRUE(text);
  // The capital matters: the prose writes "harbour" throughout, and "Harbour" stands only in the
  // table, as a column head and as a ward. Finding it shows that the table was kept.
  EXPECT_NE(text->find("Harbour"), std::string::npos) << *text;
  EXPECT_NE(text->find("Turnout"), std::string::npos) << *text;
  // These words come from the paragraph after the table, so the article must continue beyond it.
  EXPECT_NE(text->find("choose a mayor"), std::string::npos) << *text;
}

// The check is on the optional itself: a page without text must give no article at all, not one
// whose text is empty. Script source, images and comments don't count as text.
TEST(Readability, FindsNoArticleInAPageWithoutText) {
  for (std::string_view html : {"", "<html></html>", "<body>   \n </body>",
                                "<body><script>document.write('x')</script><img src=a.png></body>",
                                "<body><div><div></div></div><!-- only a comment --></body>"})
    EXPECT_FALSE(article_text(html)) << html;
}

TEST(Readability, CleansHostileMarkupAndMakesLinksAbsolute) {
  // The unclosed tables follow the article and hold a real paragraph at the bottom, 30,000 opened
  // elements down. Extraction has to get through them and still return the article that stands
  // before them.
  std::string deep;
  for (int i = 0; i < 10'000; ++i) deep += "<table><tr><td>";
  deep += "<p>Buried text, with a comma, deep inside the tables of a hostile page.</p>";
  const std::string page =
      "<body><article><p onclick=\"steal()\" style=\"color:red\">Clicking this paragraph, or any "
      "other, does nothing at all, since the handler is gone; the text stays as it was.</p>"
      "<script>steal()</script><p>A <a href=\"javascript:steal()\">script link</a> becomes its "
      "text, and a <a href=\"/page?a=1\">relative link</a> becomes absolute, as does "
      "<img src=\"pic.png\" onerror=\"steal()\" alt=\"an image\">.</p>"
      "<iframe src=\"https://evil.example/\"></iframe><form><input name=q></form></article>" +
      deep + "</body>";
  auto article = extract_readable(page, "https://site.example/");
  ASSERT_TRUE(article);
  const std::optional<std::string> html = article->doc.inner_html(article->content);
  // The search covers the text as well as the markup, so the prose of the page must avoid these
  // strings. "script link" is allowed because only "<script", with its bracket, is banned.
  for (std::string_view banned :
       {"<script", "onclick", "onerror", "javascript:", "style=", "<iframe", "<form", "<input"})
    EXPECT_EQ(html->find(banned), std::string::npos) << banned << " in " << *html;
  // A link with a script address is reduced to its words, while the other addresses are resolved
  // against the page's own: /page?a=1 from the root of the host, pic.png from the directory of the
  // page.
  EXPECT_NE(html->find("script link"), std::string::npos);
  EXPECT_NE(html->find("href=\"https://site.example/page?a=1\""), std::string::npos) << *html;
  EXPECT_NE(html->find("src=\"https://site.example/pic.png\""), std::string::npos);
}

}  // namespace
}  // namespace doroze::feeds
