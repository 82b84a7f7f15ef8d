#include "feeds/html/dom.hpp"

#include <gtest/gtest.h>

#include <string>

#include "feeds/fixtures/growth.hpp"

namespace doroze::html {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The pass that bounds nesting before gumbo counts only elements that need an end tag: void
// elements and the text of scripts never make a page "deep", so nothing after them is lost.
TEST(HtmlDocument, KeepsEverythingAfterManyVoidElementsAndScripts) {
  const std::string page = repeat("<br><img src=x><input><meta>", 3000) +
                           repeat("<script>if (a) { x = '<div><div>'; }</script>", 3000) +
                           "<p id=last>the end</p>";
  Document doc = Document::parse(page);
  std::size_t images = 0;
  NodeId last = kNoNode;
  for (NodeId n = doc.root(); n != kNoNode; n = doc.next_in(n, doc.root())) {
    images += doc.has_tag(n, GUMBO_TAG_IMG);
    if (doc.attribute_or_empty(n, "id") == "last") last = n;
  }
  EXPECT_EQ(images, 3000u);
  ASSERT_NE(last, kNoNode);
  EXPECT_EQ(doc.text_content(last), "the end");
}

TEST(HtmlDocument, ParsesAsABrowserAndWritesBackEscaped) {
  struct Case {
    std::string_view html;
    std::string_view body;  // the body's inner HTML as written back
  };
  const Case cases[] = {
      {"<p>a &amp; b &lt; c</p>", "<p>a &amp; b &lt; c</p>"},
      {"<p title='say \"hi\"'>x", "<p title=\"say &quot;hi&quot;\">x</p>"},  // closed for us
      {"<img src=a.png><br>", "<img src=\"a.png\"><br>"},                    // void elements
      {"<table><td>cell</table>", "<table><tbody><tr><td>cell</td></tr></tbody></table>"},
      {"<body><script>if (a < b) x()</script>", "<script>if (a < b) x()</script>"},  // raw text
      {"<b><i>x</b>y</i>", "<b><i>x</i></b><i>y</i>"},                               // misnested
      {"<p>&copy;&#x41;&nbsp;</p>", "<p>\u00a9A\u00a0</p>"},  // entities decoded
      {"<custom-tag data-x=1>t</custom-tag>", "<custom-tag data-x=\"1\">t</custom-tag>"},
      {"<body><!-- note --><p>x</p>", "<!-- note --><p>x</p>"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.html);
    ASSERT_NE(doc.body(), kNoNode) << c.html;
    EXPECT_EQ(doc.inner_html(doc.body()), c.body) << c.html;
  }
}

TEST(HtmlDocument, MovesAndRemovesNodesKeepingTheLinksConsistent) {
  Document doc = Document::parse("<div id=a><p>1</p><p>2</p><p>3</p></div><div id=b></div>");
  NodeId a = doc.first_element_child(doc.body());
  NodeId b = doc.next_element_sibling(a);
  NodeId p1 = doc.first_element_child(a);
  NodeId p2 = doc.next_element_sibling(p1);
  doc.append_child(b, p2);
  doc.insert_before(p1, doc.create_element(GUMBO_TAG_HR));
  NodeId span = doc.create_element(GUMBO_TAG_SPAN);
  doc.replace(doc.last_child(a), span);
  doc.set_attribute(span, "class", "x");
  EXPECT_EQ(doc.inner_html(doc.body()),
            "<div id=\"a\"><hr><p>1</p><span class=\"x\"></span></div>"
            "<div id=\"b\"><p>2</p></div>");
  doc.detach(a);
  EXPECT_EQ(doc.text_content(doc.body()), "2");
  EXPECT_EQ(doc.parent(a), kNoNode);
  EXPECT_EQ(doc.inner_html(a), "<hr><p>1</p><span class=\"x\"></span>");
}

// Pages nested far deeper than any real one: parsing, walking, writing back and destroying take
// no stack and stay linear; the text survives.
TEST(HtmlDocument, HandlesHostileNesting) {
  struct Case {
    std::string name;
    std::string html;
  };
  const Case cases[] = {
      {"10,000 nested tables",
       repeat("<table><tr><td>", 10'000) + "deep" + repeat("</td></tr></table>", 10'000)},
      {"a million nested divs", repeat("<div>", 1'000'000) + "deep"},
      {"a million unclosed formatting tags", repeat("<b>", 1'000'000) + "deep"},
      {"half a million nested lists", repeat("<ul><li>", 500'000) + "deep"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.html);
    EXPECT_EQ(doc.text_content(doc.root()), "deep") << c.name;
    std::string written = doc.inner_html(doc.body());
    EXPECT_NE(written.find("deep"), std::string::npos) << c.name;
    Document again = Document::parse(written);
    EXPECT_EQ(again.text_content(again.root()), "deep") << c.name;
  }
}

std::string attributes(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += " a" + std::to_string(i) + "=" + std::to_string(i);
  return out;
}

// A tag keeps its first attributes up to the limit; the rest are left out before the parser
// sees them, however they are written, and the tag and what follows it stay as they were.
TEST(HtmlDocument, KeepsATagsFirstAttributesUpToItsLimit) {
  PageReadingLimits limits;
  limits.max_attributes_per_tag = 3;
  struct Case {
    std::string html;
    std::string body;
  };
  const Case cases[] = {
      {"<p" + attributes(10) + ">x</p>", "<p a0=\"0\" a1=\"1\" a2=\"2\">x</p>"},
      {"<p a='>' b=\"x y\" c d=1 e=2>t", "<p a=\"&gt;\" b=\"x y\" c=\"\">t</p>"},
      {"<br" + attributes(5) + "/><i>after</i>", "<br a0=\"0\" a1=\"1\" a2=\"2\"><i>after</i>"},
      {"<p a b c d></p ignored=1 x y z w>t", "<p a=\"\" b=\"\" c=\"\"></p>t"},
      {"<img src=a.png" + attributes(4), ""},  // a tag cut by the end of the page is no tag
      {"<body><script a b c d e>if (a<b) f()</script>",
       "<script a=\"\" b=\"\" c=\"\">if (a<b) f()</script>"},
  };
  for (const Case& c : cases) {
    Document doc = Document::parse(c.html, limits);
    EXPECT_EQ(doc.inner_html(doc.body()), c.body) << c.html;
  }
}

// Many attributes on one tag cost linear time: four times the attributes, about four times the
// time (sixteen if the work were quadratic).
TEST(HtmlDocument, ParsesManyAttributesInLinearTime) {
  const std::string small = "<p" + attributes(50'000) + ">x</p>";
  const std::string large = "<p" + attributes(200'000) + ">x</p>";
  Document doc = Document::parse(large);
  EXPECT_EQ(doc.attributes(doc.first_element_child(doc.body())).size(),
            PageReadingLimits{}.max_attributes_per_tag);
  const double ratio = testing::time_ratio([&] { (void)Document::parse(small); },
                                           [&] { (void)Document::parse(large); });
  EXPECT_LT(ratio, 8) << "four times the attributes took " << ratio << " times as long";
}

// A page whose tree would hold more nodes than its budget is refused before anything is built,
// whatever the nodes are made of; one within it is read.
TEST(HtmlDocument, RefusesAPageLargerThanItsBudget) {
  PageReadingLimits limits;
  limits.max_nodes = 1000;
  struct Case {
    std::string name;
    std::string html;
    bool refused;
  };
  const Case cases[] = {
      {"paragraphs", repeat("<p>x", 600), true},
      {"empty elements", repeat("<i></i>", 1200), true},
      {"comments", repeat("<!---->", 1100), true},
      {"texts between void elements", repeat("a<br>", 600), true},
      {"scripts", repeat("<script>x</script>", 600), true},
      {"within the budget", repeat("<p>x", 450), false},
      {"stray < in one text", "<p>" + repeat("a < b ", 5000) + "</p>", false},
      {"one long text", "<p>" + std::string(1'000'000, 'x'), false},
  };
  for (const Case& c : cases) {
    auto doc = Document::parse_within(c.html, limits);
    EXPECT_EQ(doc.ok(), !c.refused) << c.name;
    EXPECT_EQ(check_page_size(c.html, limits).ok(), !c.refused) << c.name;
    if (!doc.ok()) {
      EXPECT_EQ(doc.error(), "the page is too large to read (more than 1000 elements and texts)")
          << c.name;
    }
  }
}

}  // namespace
}  // namespace doroze::html
