/*
 * Checks the exact HTML that render_body() writes for a Markdown text, along with the headings and
 * raw HTML positions it collects on the way. Most tests are tables of HtmlCase rows run through
 * expect_html(), grouped by headings, tables, footnotes and other syntax. Comparisons are by whole
 * string, so every line break in the output is part of the expectation. The last two tests look at
 * how the text is read rather than at what is written: one places it against an inaccessible page,
 * the other nests it very deeply.
 */
#include "formats/markdown_render.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace doroze::markdown {
namespace {

struct HtmlCase {
  std::string markdown;
  std::string html;
};

// Taking the array by reference lets N be deduced, so the tables carry no count and the loop
// covers each row.
template <std::size_t N>
void expect_html(const HtmlCase (&cases)[N]) {
  for (const auto& c : cases) EXPECT_EQ(render_body(c.markdown).html, c.html) << c.markdown;
}

TEST(MarkdownRender, WritesHeadingsWithTheirIds) {
  // Ids are lower-case words joined by single dashes, with other characters dropped, so "# !!!"
  // has an empty id. Headings keep only plain text: emphasis, links and inline tags leave their
  // words, and an image leaves its alt text. A trailing attribute block is removed without setting
  // the id, but braces in a code span stay. A line break inside a heading joins the words with
  // nothing between them, hence "PartOne". No line break follows a heading; one is written only
  // when another kind of block comes next.
  const HtmlCase cases[] = {
      {"# Hello, World!", "<h1 id=\"hello-world\">Hello, World!</h1>"},
      {"###### Six", "<h6 id=\"six\">Six</h6>"},
      {"# !!!", "<h1 id=\"\">!!!</h1>"},
      {"# Fish & Chips", "<h1 id=\"fish-chips\">Fish &amp; Chips</h1>"},
      {"# Say \"hi\" 1 < 2 'ok'", "<h1 id=\"say-hi-1-2-ok\">Say &quot;hi&quot; 1 &lt; 2 'ok'</h1>"},
      {"# *Bold* `code` [link](https://x.org)", "<h1 id=\"bold-code-link\">Bold code link</h1>"},
      {"# a <b>bold</b> c", "<h1 id=\"a-bold-c\">a bold c</h1>"},
      {"# A &amp; B &copy; &#65;", "<h1 id=\"a-b-a\">A &amp; B © A</h1>"},
      {"# Title {#custom .note}", "<h1 id=\"title\">Title</h1>"},
      {"# Title {#custom} ##", "<h1 id=\"title\">Title</h1>"},
      {"# Code `{kept}`", "<h1 id=\"code-kept\">Code {kept}</h1>"},
      {"Part\nOne\n===", "<h1 id=\"partone\">PartOne</h1>"},
      {"Sub {.x}\n---", "<h2 id=\"sub\">Sub</h2>"},
      {"# ![alt text](a.png) after", "<h1 id=\"alt-text-after\">alt text after</h1>"},
      {"# One\n# Two\n\npara", "<h1 id=\"one\">One</h1><h1 id=\"two\">Two</h1>\n<p>para</p>\n"},
  };
  expect_html(cases);
}

TEST(MarkdownRender, CollectsEveryHeadingInOrder) {
  // Headings inside quotes and lists are collected too, while the "#" line in the fence is not.
  const RenderedBody body = render_body(
      "# Intro\n\n> ## Quoted\n\n- ### In a list\n\n# Intro\n\n```\n# not a heading\n```\n\n"
      "#### Fish & \"Chips\"\n");
  // The repeated "Intro" keeps the same id, so ids are not unique within a document. The text is
  // unescaped here, although the HTML of the same heading writes "&amp;" and "&quot;".
  const std::vector<std::tuple<unsigned, std::string, std::string>> expected = {
      {1, "Intro", "intro"},
      {2, "Quoted", "quoted"},
      {3, "In a list", "in-a-list"},
      {1, "Intro", "intro"},
      {4, "Fish & \"Chips\"", "fish-chips"},
  };
  // Must stop the test on a mismatch, as the loop indexes both lists by the expected size.
  ASSERT_EQ(body.headings.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(body.headings[i].level, std::get<0>(expected[i]));
    EXPECT_EQ(body.headings[i].text, std::get<1>(expected[i]));
    EXPECT_EQ(body.headings[i].id, std::get<2>(expected[i]));
  }
}

TEST(MarkdownRender, WritesTables) {
  // The colons of the delimiter row set a style on the header cell and on each cell below it; a
  // column without colons gets no style attribute. The body element is written even when the table
  // has no rows. Outer pipes are optional, as the second row shows, and a table inside a fence
  // remains code.
  const HtmlCase cases[] = {
      {"| a | b | c | d |\n|:--|--:|:-:|---|\n| 1 | 2 | 3 | 4 |\n",
       "<table><thead><tr><th style=\"text-align: left\">a</th><th style=\"text-align: "
       "right\">b</th>"
       "<th style=\"text-align: center\">c</th><th>d</th></tr></thead><tbody>\n"
       "<tr><td style=\"text-align: left\">1</td><td style=\"text-align: right\">2</td>"
       "<td style=\"text-align: center\">3</td><td>4</td></tr>\n</tbody></table>\n"},
      {"a | b\n-|:-\n*x* | `y`\n",
       "<table><thead><tr><th>a</th><th style=\"text-align: left\">b</th></tr></thead><tbody>\n"
       "<tr><td><em>x</em></td><td style=\"text-align: "
       "left\"><code>y</code></td></tr>\n</tbody></table>\n"},
      // A cell reads "\|" as "|", in code spans too.
      {"| a | b |\n|---|---|\n| `\\|` | x \\| y |\n",
       "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n"
       "<tr><td><code>|</code></td><td>x | y</td></tr>\n</tbody></table>\n"},
      {"| only |\n|--|\n",
       "<table><thead><tr><th>only</th></tr></thead><tbody>\n</tbody></table>\n"},
      {"```\n| a |\n|-|\n```\n", "<pre><code>| a |\n|-|\n</code></pre>\n"},
      {"> | q |\n> |-|\n",
       "<blockquote>\n<table><thead><tr><th>q</th></tr></thead><tbody>\n</tbody></table>\n</"
       "blockquote>\n"},
      // A header whose number of cells differs from the delimiter row's makes no table.
      {"| a |\n|---|---|\n| 1 | 2 |\n", "<p>| a |\n|---|---|\n| 1 | 2 |</p>\n"},
  };
  expect_html(cases);
}

TEST(MarkdownRender, NumbersFootnotesByFirstAppearance) {
  // Numbers follow the references while definitions stay where they were written: "b" is cited
  // first and gets 1, so the definition of "a" comes out first with label 2. A reference without a
  // definition stays text, and a definition that is never cited still gets a number. In a heading
  // the reference disappears from both text and id, yet it still takes number 1. In the row with
  // CRLF line ends, the unindented "After" closes both the open fence and the note.
  const HtmlCase cases[] = {
      {"A[^b] B[^a] again[^b].\n\n[^a]: First defined.\n\n[^b]: Second defined.\n",
       "<p>A<sup class=\"footnote-reference\"><a href=\"#b\">1</a></sup> B<sup "
       "class=\"footnote-reference\">"
       "<a href=\"#a\">2</a></sup> again<sup class=\"footnote-reference\"><a "
       "href=\"#b\">1</a></sup>.</p>\n"
       "<div class=\"footnote-definition\" id=\"a\"><sup "
       "class=\"footnote-definition-label\">2</sup>\n"
       "<p>First defined.</p>\n</div>\n"
       "<div class=\"footnote-definition\" id=\"b\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>Second defined.</p>\n</div>\n"},
      // A one-word or address note is a note, not a link definition.
      {"See[^1].\n\n[^1]: https://example.com\n",
       "<p>See<sup class=\"footnote-reference\"><a href=\"#1\">1</a></sup>.</p>\n"
       "<div class=\"footnote-definition\" id=\"1\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>https://example.com</p>\n</div>\n"},
      {"Undefined [^nope] stays.", "<p>Undefined [^nope] stays.</p>\n"},
      {"Escaped \\[^1] and code `[^1]`.\n\n[^1]: Note *with* markup\n",
       "<p>Escaped [^1] and code <code>[^1]</code>.</p>\n"
       "<div class=\"footnote-definition\" id=\"1\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>Note <em>with</em> markup</p>\n</div>\n"},
      // Definitions on consecutive lines are separate notes.
      {"X[^a][^b]\n\n[^a]: One\n[^b]: Two\n",
       "<p>X<sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup><sup "
       "class=\"footnote-reference\"><a href=\"#b\">2</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"a\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n<p>One</p>\n</div>\n"
       "<div class=\"footnote-definition\" id=\"b\"><sup "
       "class=\"footnote-definition-label\">2</sup>\n<p>Two</p>\n</div>\n"},
      {"# Heading[^n]\n\n[^n]: Note",
       "<h1 id=\"heading\">Heading</h1>\n<div class=\"footnote-definition\" "
       "id=\"n\"><sup class=\"footnote-definition-label\">1</sup>\n<p>Note</p>\n</div>\n"},
      // Blocks indented four columns after a blank line stay inside the note.
      {"A[^a].\n\n[^a]: a longer note\n\n    second para\n",
       "<p>A<sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup>.</p>\n"
       "<div class=\"footnote-definition\" id=\"a\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>a longer note</p>\n<p>second para</p>\n</div>\n"},
      {"A[^a]\r\n\r\n[^a]: word\r\n\r\n    - x\r\n\r\n        more\r\n\r\n    # In note\r\n"
       "    ~~~\r\n    unclosed\r\nAfter",
       "<p>A<sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"a\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>word</p>\n<ul>\n<li>\n<p>x</p>\n<p>more</p>\n</li>\n</ul>\n"
       "<h1 id=\"in-note\">In "
       "note</h1>\n<pre><code>unclosed\n</code></pre>\n</div>\n<p>After</p>\n"},
      // Definitions inside list items, tight and loose.
      {"- item[^a]\n- [^a]: note as item\n- next\n",
       "<ul>\n<li>item<sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup></li>\n"
       "<li>\n<div class=\"footnote-definition\" id=\"a\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n<p>note as item</p>\n</div>\n</li>\n"
       "<li>next</li>\n</ul>\n"},
      {"- item[^a]\n\n  [^a]: https://x.org\n\n      second\n",
       "<ul>\n<li>\n<p>item<sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"a\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n<p>https://x.org</p>\n<p>second</p>\n"
       "</div>\n</li>\n</ul>\n"},
  };
  expect_html(cases);
}

// The shapes real files give their notes: each note takes its own definition and nothing after
// it, and every heading stays a heading.
TEST(MarkdownRender, FootnotesTakeOnlyTheirOwnDefinitions) {
  // The name describes the shape under test and is printed on failure in place of the long
  // Markdown text.
  const struct {
    std::string name;
    std::string markdown;
    std::string html;
  } cases[] = {
      {"a note whose body is an indented fence on the next line",
       "A claim.[^1]\n\n[^1]:\n    ```json\n    {\"a\": 1}\n    ```\n\n## Requirements\nText.\n",
       "<p>A claim.<sup class=\"footnote-reference\"><a href=\"#1\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"1\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<pre><code class=\"language-json\">{&quot;a&quot;: 1}\n</code></pre>\n</div>\n"
       "<h2 id=\"requirements\">Requirements</h2>\n<p>Text.</p>\n"},
      {"an indented fence right under the note's first line",
       "X[^n]\n\n[^n]: Example:\n    ```\n    code\n    ```\n# After\n",
       "<p>X<sup class=\"footnote-reference\"><a href=\"#n\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"n\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>Example:</p>\n<pre><code>code\n</code></pre>\n</div>\n<h1 id=\"after\">After</h1>"},
      {"emphasis closed right before a reference",
       "It is _reducing the risk_[^1].\n\n[^1]: https://example.com\n",
       "<p>It is <em>reducing the risk</em><sup class=\"footnote-reference\"><a "
       "href=\"#1\">1</a></sup>.</p>\n<div class=\"footnote-definition\" id=\"1\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n<p>https://example.com</p>\n</div>\n"},
      {"a definition on the line right under a list item",
       "- item[^1]\n[^1]: This RFC reworks it.\n",
       "<ul>\n<li>item<sup class=\"footnote-reference\"><a href=\"#1\">1</a></sup></li>\n</ul>\n"
       "<div class=\"footnote-definition\" id=\"1\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>This RFC reworks it.</p>\n</div>\n"},
      {"a definition right under a paragraph line in a block quote",
       "> Quoted[^q]\n> [^q]: The source.\n",
       "<blockquote>\n<p>Quoted<sup class=\"footnote-reference\"><a href=\"#q\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"q\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>The source.</p>\n</div>\n</blockquote>\n"},
      {"a reference right after an exclamation mark, beside an image",
       "Rights![^erase] ![^x](a.png)\n\n[^erase]: Erased.\n",
       "<p>Rights!<sup class=\"footnote-reference\"><a href=\"#erase\">1</a></sup> <img "
       "src=\"a.png\" alt=\"^x\" /></p>\n<div class=\"footnote-definition\" id=\"erase\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n<p>Erased.</p>\n</div>\n"},
  };
  for (const auto& c : cases) {
    // Rendered once, so that the HTML and the collected headings compared below come from the same
    // run.
    const RenderedBody rendered = render_body(c.markdown);
    EXPECT_EQ(rendered.html, c.html) << c.name;
    // Every heading of the text is collected, none is lost inside a note.
    const std::size_t written = [&] {
      std::size_t count = 0;
      // Looks for "<h" followed by a digit from 1 to 6, so "<hr" is not counted. Reading two
      // places on is within bounds even for a match at the very end, as a std::string yields a
      // null character at its size. Starting again at `at + 1` keeps the search moving.
      for (std::size_t at = rendered.html.find("<h"); at != std::string::npos;
           at = rendered.html.find("<h", at + 1)) {
        count += rendered.html[at + 2] >= '1' && rendered.html[at + 2] <= '6';
      }
      return count;
    }();
    // A heading swallowed by a note, or written without being collected, makes the two counts
    // differ.
    EXPECT_EQ(rendered.headings.size(), written) << c.name;
  }
}

// Where the library reads otherwise than the usual rules, the renderer writes what they give.
TEST(MarkdownRender, WritesWhatTheUsualRulesGiveWhereTheLibraryDiffers) {
  // In the first row each tilde follows a bracket and touches a digit, so it can open but not
  // close, and the two never pair. In the quoted stars both runs could open and close; their
  // lengths 1 and 2 add up to 3, and such runs do not pair when the sum is a multiple of three.
  // Stars and underscores in a link address are not emphasis. An HTML heading starts a block that
  // runs to the next blank line, so the Markdown on the line under it is left as written.
  const HtmlCase cases[] = {
      // Tildes that cannot open or close stay text; a single or double pair strikes.
      {"(~27 hours) and (~16 days)", "<p>(~27 hours) and (~16 days)</p>\n"},
      {"~one~ and ~~two~~ and a~b~c",
       "<p><del>one</del> and <del>two</del> and a<del>b</del>c</p>\n"},
      // Runs that could both open and close pair only when their lengths allow it.
      {"say '*' or '**' here", "<p>say '*' or '**' here</p>\n"},
      {"*a **b** c* and ***d***",
       "<p><em>a <strong>b</strong> c</em> and <em><strong>d</strong></em></p>\n"},
      {"* **Bold** item\n* [**link**](http://x.org/a_b*c) *e*\n",
       "<ul>\n<li><strong>Bold</strong> item</li>\n<li><a "
       "href=\"http://x.org/a_b*c\"><strong>link</strong></a> "
       "<em>e</em></li>\n</ul>\n"},
      // An HTML heading is a block of its own, not a paragraph.
      {"<h3>Third</h3>\n\n<h2 align=\"center\">Second</h2>\n",
       "<h3>Third</h3>\n<h2 align=\"center\">Second</h2>\n"},
      // Its lines stand as written, as in any HTML block, up to the blank line.
      {"<h3 id=\"x\"><code>a_b</code></h3>\n[S](u \"t\") *c*\n\nafter\n",
       "<h3 id=\"x\"><code>a_b</code></h3>\n[S](u \"t\") *c*\n<p>after</p>\n"},
      {"> <h4>Quoted</h4>\n", "<blockquote>\n<h4>Quoted</h4>\n</blockquote>\n"},
      // An HTML comment right under a table ends the table.
      {"| a | b |\n|---|---|\n| 1 | 2 |\n<!-- end -->\n",
       "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n<tr><td>1</td><td>2</td></tr>\n"
       "</tbody></table>\n<!-- end -->\n"},
  };
  expect_html(cases);
  // The moved comment is still the document's own HTML.
  const RenderedBody table = render_body("| a |\n|---|\n| 1 |\n<!-- c -->\n");
  // The positions come in pairs of start and end, so two entries mean one piece of raw HTML. The
  // check must stop the test, since both are read next.
  ASSERT_EQ(table.raw_html.size(), 2u);
  // Cutting the HTML at these offsets shows that they point into the finished output, after the
  // comment was moved behind the table, and that they leave out the line break after it.
  EXPECT_EQ(table.html.substr(table.raw_html[0], table.raw_html[1] - table.raw_html[0]),
            "<!-- c -->");
}

TEST(MarkdownRender, WritesTheOtherExtensionsAndPassesHtmlThrough) {
  // An address with a space makes an image only inside angle brackets; otherwise the source stays
  // text, though the emphasis in it is still read. HTML from the source comes through unaltered,
  // attributes and script elements included. A change from "1." to "3)" begins a new list, which
  // carries its start number. An unknown entity stays text with its ampersand escaped, while
  // "&#0;" becomes the replacement character.
  const HtmlCase cases[] = {
      {"~~gone~~ and ~one~", "<p><del>gone</del> and <del>one</del></p>\n"},
      {"- [ ] open\n- [x] done\n- plain\n",
       "<ul>\n<li><input disabled=\"\" type=\"checkbox\"/>\nopen</li>\n"
       "<li><input disabled=\"\" type=\"checkbox\" "
       "checked=\"\"/>\ndone</li>\n<li>plain</li>\n</ul>\n"},
      {"![An *image* here](img/a b.png \"Title\")",
       "<p>![An <em>image</em> here](img/a b.png &quot;Title&quot;)</p>\n"},
      {"![An *image* here](<img/a b.png> \"Title\")",
       "<p><img src=\"img/a b.png\" alt=\"An image here\" title=\"Title\" /></p>\n"},
      {"[link](https://x.org/?a=1&b=2 \"T\")",
       "<p><a href=\"https://x.org/?a=1&amp;b=2\" title=\"T\">link</a></p>\n"},
      {"<div class=\"raw\">\n<script>alert(1)</script>\n</div>\n",
       "<div class=\"raw\">\n<script>alert(1)</script>\n</div>\n"},
      {"inline <span onclick=\"x\">html</span>", "<p>inline <span onclick=\"x\">html</span></p>\n"},
      // Smart punctuation and bare-address links are off.
      {"\"quoted\" -- www.example.com https://example.com",
       "<p>&quot;quoted&quot; -- www.example.com https://example.com</p>\n"},
      {"```rust\nfn main() {}\n```\n",
       "<pre><code class=\"language-rust\">fn main() {}\n</code></pre>\n"},
      {"> quote\n\n---\n\n1. one\n2. two\n\n3) three\n",
       "<blockquote>\n<p>quote</p>\n</blockquote>\n<hr "
       "/>\n<ol>\n<li>one</li>\n<li>two</li>\n</ol>\n"
       "<ol start=\"3\">\n<li>three</li>\n</ol>\n"},
      {"a  \nb\\\nc &nope; &#0;", "<p>a<br />\nb<br />\nc &amp;nope; \xEF\xBF\xBD</p>\n"},
  };
  expect_html(cases);
}

// The text ends right before an inaccessible page: a read past its end faults.
TEST(MarkdownRender, ReadsNothingPastTheEndOfTheText) {
  // Protection works on whole pages, so the page size has to be asked for rather than assumed.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Maps two adjoining pages: the first holds the text, the second becomes the barrier.
  void* mapped =
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const end = static_cast<char*>(mapped) + page;
  // The address must lie on a page boundary, which holds because `end` is exactly one page into
  // the mapping.
  ASSERT_EQ(mprotect(end, page, PROT_NONE), 0);
  // Each text breaks off where a parser would want to look further: in a link address, after a
  // possible footnote reference, in a delimiter row, in a tag or in an open fence.
  const HtmlCase cases[] = {
      {"[l](u", "<p>[l](u</p>\n"},
      {"# Head [l](-u", "<h1 id=\"head-l-u\">Head [l](-u</h1>"},
      {"x [^1]", "<p>x [^1]</p>\n"},
      {"| a |\n|-|", "<table><thead><tr><th>a</th></tr></thead><tbody>\n</tbody></table>\n"},
      {"<div", "<div\n"},
      {"```\ncode", "<pre><code>code\n</code></pre>\n"},
  };
  for (const auto& c : cases) {
    // Puts the last character directly before the barrier: the five bytes of "[l](u" fill `end -
    // 5` to `end - 1`. No terminating null is copied, so code that relies on one would fault as
    // well.
    char* const start = end - c.markdown.size();
    std::memcpy(start, c.markdown.data(), c.markdown.size());
    // The view points straight into the mapping. Going through expect_html() would pass the
    // std::string's own memory instead, where the barrier has no effect.
    EXPECT_EQ(render_body(std::string_view(start, c.markdown.size())).html, c.html) << c.markdown;
  }
  // Releases both pages, the barrier included; a failed EXPECT in the loop does not leave the
  // test, so this is still reached.
  munmap(mapped, 2 * page);
}

TEST(MarkdownRender, DeepNestingRendersWithoutOverflow) {
  // These inputs nest in different ways: block quotes, matched brackets, emphasis runs, and image
  // openers that are never closed. A renderer that recursed once per level could exhaust the stack
  // on them.
  const std::string quotes = std::string(10000, '>') + " deep\n";
  const std::string brackets = std::string(100000, '[') + "x" + std::string(100000, ']');
  const std::string stars = std::string(100000, '*') + "x" + std::string(100000, '*');
  std::string images;
  // Each round opens an image with "![" and puts a complete empty link "[]()" after it, so 30000
  // openers stay pending.
  for (int i = 0; i < 30000; ++i) images += "![[]()";
  // The braced list needs a single element type: `images` is not const, so its address has to be
  // cast to match the others.
  for (const std::string* text :
       {&quotes, &brackets, &stars, static_cast<const std::string*>(&images)}) {
    const RenderedBody body = render_body(*text);
    // Returning at all is the main point here, so the output is only required not to be empty.
    EXPECT_FALSE(body.html.empty());
  }
  // The paragraph inside all 10000 quotes must still come out as a paragraph, so the innermost
  // text is not lost to the depth.
  EXPECT_NE(render_body(quotes).html.find("<p>deep</p>"), std::string::npos);
}

}  // namespace
}  // namespace doroze::markdown
