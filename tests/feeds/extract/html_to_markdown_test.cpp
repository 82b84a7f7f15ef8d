/*
 * Checks the conversion of HTML to Markdown by comparing whole output strings, and checks the list
 * of image addresses that comes back with it. The cases stand mostly in tables of input and
 * expected output, walked by one loop at the end of the test, so a new case is usually a new row.
 * Hostile input is judged differently: its Markdown goes through a scanner that must find no raw
 * HTML. The last test also renders the Markdown back to HTML, so that its escapes are judged by
 * what a reader would see.
 */
#include "feeds/extract/html_to_markdown.hpp"

#include <gtest/gtest.h>

#include "feeds/fixtures/markdown_safety.hpp"
#include "formats/markdown_render.hpp"

namespace doroze::feeds {
namespace {

// Converts without a base address and drops everything but the Markdown. A failure is reported by
// a non-fatal EXPECT and gives an empty string, so the calling loop goes on to its next case. The
// streamed error() is read only when the check fails, because gtest evaluates the message only
// then.
std::string markdown(std::string_view html) {
  auto converted = html_to_markdown(html);
  EXPECT_TRUE(converted.ok()) << converted.error();
  return converted.ok() ? converted->markdown : std::string();
}

TEST(HtmlToMarkdown, WritesTheBlocksAndSpansOfAnArticle) {
  struct Case {
    std::string_view html;
    std::string_view markdown;
  };
  // Delimiters grow with what they enclose: the code block holding a run of three backticks gets a
  // fence of four, and the span holding one backtick gets two. In the link row &amp; is first
  // decoded to & and then written as \&, so that a Markdown reader can't take it for the start of
  // a character reference.
  const Case cases[] = {
      {"<h1>Title</h1><p>One <em>two</em> <strong>three</strong></p>",
       "# Title\n\nOne *two* **three**\n"},
      {"<p>a<br>b</p>", "a\\\nb\n"},
      {"<ul><li>one</li><li>two<ul><li>deep</li></ul></li></ul>", "- one\n- two\n  - deep\n"},
      {"<ol start=3><li>c</li><li>d</li></ol>", "3. c\n4. d\n"},
      {"<blockquote><p>q1</p><p>q2</p></blockquote>", "> q1\n>\n> q2\n"},
      {"<pre><code class=\"language-cpp\">int a;\n``` x</code></pre>",
       "````cpp\nint a;\n``` x\n````\n"},
      {"<p>use <code>a`b</code> here</p>", "use ``a`b`` here\n"},
      {"<p><a href=\"https://x.example/a(1)?q=1&amp;r=2\">link</a></p>",
       "[link](https://x.example/a\\(1\\)?q=1\\&r=2)\n"},
      {"<p><img src=\"https://x.example/i.png\" alt=\"An [odd] alt\" title=\"T\"></p>",
       "![An \\[odd\\] alt](https://x.example/i.png)\n"},  // no title
      {"<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>x|y</td></tr></table>",
       "| A | B |\n| --- | --- |\n| 1 | x\\|y |\n"},
      {"<p>  spaced   <em> out </em>  words </p>", "spaced *out* words\n"},
      {"<hr><p>after</p>", "---\n\nafter\n"},
      {"<p>1. not a list</p><p>- nor this</p><p># nor a heading</p>",
       "1\\. not a list\n\n\\- nor this\n\n\\# nor a heading\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown(c.html), c.markdown) << c.html;
}

// Hostile pages: whatever they hold, the Markdown shows it as text or leaves it out.
TEST(HtmlToMarkdown, NeverLetsRawHtmlOrUnsafeAddressesThrough) {
  // Entities are decoded once here and could be decoded again by a Markdown reader:
  // &amp;lt;b&amp;gt; is the text &lt;b&gt;, and its ampersands must not come out bare or the text
  // would change once more. The address " JaVa\tScRiPt:" is there because browsers ignore case,
  // leading spaces and tabs when they read a scheme.
  const std::string_view cases[] = {
      "<script>alert(1)</script><p onclick=\"alert(2)\">text</p>",
      "<p>&lt;script&gt;alert(1)&lt;/script&gt; &lt;img src=x onerror=alert(1)&gt;</p>",
      "<a href=\"javascript:alert(1)\">click</a> <a href=\" JaVa\tScRiPt:alert(1)\">again</a>",
      "<a href=\"data:text/html,<script>alert(1)</script>\">data</a>",
      "<img src=\"javascript:alert(1)\"><img src=\"data:image/png;base64,AAAA\">",
      "<a href=\"vbscript:x\">v</a><a href=\"file:///etc/passwd\">f</a>",
      "<p>&amp;lt;b&amp;gt; &#60;i&#62; &amp;#106;avascript</p>",
      "<iframe src=\"https://evil.example\"></iframe><object data=x></object><form><input></form>",
      "<pre>&lt;/pre&gt;&lt;script&gt;x&lt;/script&gt;</pre>",
      "<p><code>&lt;b&gt;</code> <kbd>&lt;/kbd&gt;</kbd></p>",
      "<a href=\"https://x.example/\"><img src=\"https://x.example/i.png\" alt=\"<b>\"></a>",
      "<p>[a](javascript:alert(1)) ![b](javascript:x) &lt;https://auto.link&gt;</p>",
      "<table><tr><td><script>x</script>&lt;td&gt;</td></tr></table>",
      "<svg><script>alert(1)</script></svg><math><mi>x</mi></math>",
      "<code>`x`</code><code>&lt;b&gt; ``` </code>",  // adjacent spans must not join fences
  };
  for (std::string_view html : cases) {
    const std::string md = markdown(html);
    // Comparing with an empty string makes a failure print what the scanner found. Markdown that
    // lost all its text would pass as well, which is why the exact comparisons after the loop are
    // needed.
    EXPECT_EQ(testing::raw_html_in_markdown(md), "") << html << "\n=> " << md;
  }
  // The text stays readable: the tags are shown, escaped.
  EXPECT_EQ(markdown("<p>&lt;b&gt;</p>"), "\\<b\\>\n");
  // A refused address costs the link but not its words.
  EXPECT_EQ(markdown("<a href=\"javascript:alert(1)\">click</a>"), "click\n");
  // Links are not limited to web addresses: mailto: stays a link, and so does a relative address,
  // written as it stands because no base is given.
  EXPECT_EQ(markdown("<a href=\"mailto:a@b.example\">mail</a>"), "[mail](mailto:a@b.example)\n");
  EXPECT_EQ(markdown("<a href=\"/rel\">r</a>"), "[r](/rel)\n");
}

// The images a body shows are listed as the page wrote them, whatever the Markdown escapes; only
// web addresses are listed, in order, duplicates kept.
TEST(HtmlToMarkdown, ListsTheImagesAsThePageWroteThem) {
  struct Case {
    std::string_view html;
    std::vector<std::string> images;
  };
  const Case cases[] = {
      {"<img src=\"https://x.example/p.jpg?w=1200&amp;h=800\">",
       {"https://x.example/p.jpg?w=1200&h=800"}},
      {"<img src=\"https://x.example/File_(1).jpg\"><img src=\" https://x.example/a\tb.png \">",
       {"https://x.example/File_(1).jpg", "https://x.example/ab.png"}},
      {"<img src=\"/local.jpg\"><img src=\"HTTPS://x.example/1.jpg\"><img "
       "src=\"https://x.example/1.jpg\">",
       {"HTTPS://x.example/1.jpg", "https://x.example/1.jpg"}},
      {"<img src=\"data:image/png;base64,AAAA\"><img "
       "src=\"javascript:x\"><p>![a](https://x/y.png)</p>",
       {}},
  };
  for (const Case& c : cases) {
    // The converter is called directly because markdown() throws the image list away. The check is
    // an ASSERT since the result is dereferenced next; a failure ends the test without running the
    // later rows.
    auto converted = html_to_markdown(c.html);
    ASSERT_TRUE(converted.ok());
    EXPECT_EQ(converted->image_urls, c.images) << c.html;
  }
}

// No tag is closed, so each round nests deeper: the second input opens 300,000 elements inside one
// another. A walk that used one call per level could exhaust the stack long before the innermost
// text.
TEST(HtmlToMarkdown, ConvertsDeepNestingWithoutRecursion) {
  std::string tables, lists;
  for (int i = 0; i < 10'000; ++i) tables += "<table><tr><td>";
  tables += "cell";
  for (int i = 0; i < 100'000; ++i) lists += "<blockquote><ul><li>";
  lists += "item";
  EXPECT_NE(markdown(tables).find("cell"), std::string::npos);
  const std::string md = markdown(lists);
  EXPECT_NE(md.find("item"), std::string::npos);
  // substr clamps the length, so shorter output is scanned whole and longer output only at its
  // start, which bounds the cost of the check.
  EXPECT_EQ(testing::raw_html_in_markdown(md.substr(0, 100'000)), "");
}

// Text given with a base address (a feed's, stored in place of its page) resolves its references
// as the page's would; without one, or for any address that is not http or https, a picture is
// only its alt text, so no path of the text can become a picture of the reader's disk.
TEST(HtmlToMarkdown, PicturesAreWebAddressesOrTheirAltText) {
  struct Case {
    std::string_view html;
    std::string_view base;
    std::string_view markdown;
    std::vector<std::string> images;
  };
  // References resolve by the usual URL rules: against /posts/1, near.png replaces the last
  // segment and gives /posts/near.png, /home/reader/p.png starts at the root of the host, and
  // //cdn.example/a.png takes only the scheme. Links are treated more mildly than pictures:
  // without a base /about remains a link, and #top is left alone even with one, since it points
  // into the same text.
  const Case cases[] = {
      {"<p><img src=\"/home/reader/p.png\" alt=\"Home\"> text</p>", "", "Home text\n", {}},
      {"<p><img src=\"/home/reader/p.png\" alt=\"Home\"></p>",
       "https://site.example/posts/1",
       "![Home](https://site.example/home/reader/p.png)\n",
       {"https://site.example/home/reader/p.png"}},
      {"<p><img src=\"near.png\"> <img src=\"//cdn.example/a.png\"></p>",
       "https://site.example/posts/1",
       "![](https://site.example/posts/near.png) ![](https://cdn.example/a.png)\n",
       {"https://site.example/posts/near.png", "https://cdn.example/a.png"}},
      {"<p><img src=\"file:///home/reader/p.png\" alt=\"File\"> <img "
       "src=\"data:image/png;base64,AA\" "
       "alt=\"Data\"></p>",
       "https://site.example/",
       "File Data\n",
       {}},
      {"<p><img src=\"p.png\" alt=\"No web base\"></p>",
       "file:///home/reader/",
       "No web base\n",
       {}},
      {"<p><a href=\"/about\">About</a> <a href=\"#top\">Top</a></p>",
       "https://site.example/posts/1",
       "[About](https://site.example/about) [Top](#top)\n",
       {}},
      {"<p><a href=\"/about\">About</a></p>", "", "[About](/about)\n", {}},
  };
  for (const Case& c : cases) {
    auto converted = html_to_markdown(c.html, c.base);
    ASSERT_TRUE(converted.ok());
    EXPECT_EQ(converted->markdown, c.markdown) << c.html;
    EXPECT_EQ(converted->image_urls, c.images) << c.html;
  }
}

// A picture that is no web address becomes its description, and that is text wherever it
// stands: drawn by the reader's Markdown rendering it shows as written, opens no list, rule,
// heading or span, and is parted from the words beside it by a space, from punctuation by none.
TEST(HtmlToMarkdown, ADescriptionInPlaceOfAPictureIsTextSetApart) {
  // The alt text goes into the attribute unescaped, so a case has to write its own entities, as
  // &lt;e&gt; does; a bare double quote would end the attribute early.
  const auto picture = [](std::string_view alt) {
    return "<img src=\"file:///home/reader/p.png\" alt=\"" + std::string(alt) + "\">";
  };
  struct Case {
    // An owning string, because the rows are built by concatenation and a view would outlive the
    // temporary it points to.
    std::string html;
    std::string markdown;
    std::string_view html_out;
  };
  const Case cases[] = {
      {"<p>" + picture("1. Open the settings") + "</p>", "1\\. Open the settings\n",
       "<p>1. Open the settings</p>\n"},
      {"<p>" + picture("- arrow keys") + "</p>", "\\- arrow keys\n", "<p>- arrow keys</p>\n"},
      {"<p>" + picture("+ the plus button") + "</p>", "\\+ the plus button\n",
       "<p>+ the plus button</p>\n"},
      {"<p>" + picture("---") + "</p>", "\\---\n", "<p>---</p>\n"},
      {"<p>" + picture("# *a* _b_ `c` [d] &lt;e&gt;") + "</p>",
       "\\# \\*a\\* \\_b\\_ \\`c\\` \\[d\\] \\<e\\>\n", "<p># *a* _b_ `c` [d] &lt;e&gt;</p>\n"},
      {"<ul><li>" + picture("- arrow keys") + "</li></ul>", "- \\- arrow keys\n",
       "<ul>\n<li>- arrow keys</li>\n</ul>\n"},
      {"<p>" + picture("Router picture") + picture("Disk photo") + "</p>",
       "Router picture Disk photo\n", "<p>Router picture Disk photo</p>\n"},
      {"<p>" + picture("Acme") + "Corporation, " + picture("Disk") + ".</p>",
       "Acme Corporation, Disk.\n", "<p>Acme Corporation, Disk.</p>\n"},
      {"<p>The" + picture("Acme") + " <em>" + picture("Inside") + "</em></p>",
       "The Acme *Inside*\n", "<p>The Acme <em>Inside</em></p>\n"},
      {"<p>(" + picture("Acme") + ")</p>", "(Acme)\n", "<p>(Acme)</p>\n"},
  };
  for (const Case& c : cases) {
    const std::string md = markdown(c.html);
    EXPECT_EQ(md, c.markdown) << c.html;
    // The exact Markdown alone wouldn't show that its escapes suffice; rendering does, as when
    // "\---" has to come out as a paragraph and not a rule. The helper markdown() doesn't hide the
    // namespace here, because lookup of a name before :: ignores functions.
    EXPECT_EQ(markdown::render_body(md).html, c.html_out) << c.html;
  }
}

}  // namespace
}  // namespace doroze::feeds
