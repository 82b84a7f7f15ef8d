#include "feeds/html/dom.hpp"

#include <gtest/gtest.h>

#include <string>

namespace doroze::html {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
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

}  // namespace
}  // namespace doroze::html
