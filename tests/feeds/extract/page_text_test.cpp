#include "feeds/extract/page_text.hpp"

#include <gtest/gtest.h>

namespace doroze::feeds {
namespace {

using html::Document;

TEST(PageText, ReadsMetaContentByPropertyThenName) {
  struct Case {
    std::string_view html;
    std::string_view key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {R"(<meta property="og:title" content="Hello">)", "og:title", "Hello"},
      {R"(<META PROPERTY="OG:Title" CONTENT=  'Single'>)", "og:title", "Single"},  // case, quote
      // Attributes as a browser reads them: spaced, single-quoted or bare.
      {R"(<meta property="og:title" content ="spaced">)", "og:title", "spaced"},
      {R"(<meta property='og:title' content="x">)", "og:title", "x"},
      {R"(<meta property="og:title" content=bare>)", "og:title", "bare"},
      {R"(<meta name="og:title" content="By name">)", "og:title", "By name"},
      {R"(<meta property="og:title" content=""><meta name="og:title" content="n">)", "og:title",
       "n"},  // an empty content is no value
      {R"(<meta property="og:title"><meta property="og:title" content="second">)", "og:title",
       "second"},
      {R"(<meta name="og:title" content="n"><meta property="og:title" content="p">)", "og:title",
       "p"},  // property first, wherever it stands
      {R"(<meta property="og:title" content="&amp;amp; &lt;b&gt; &quot;q&quot;">)", "og:title",
       "&amp; <b> \"q\""},  // one decoding pass
      {R"(<meta property="og:title" content="no end)", "og:title", std::nullopt},
      {R"(<meta content="before" property="og:title">)", "og:title", "before"},
      {R"(<meta property="og:image" content=" x ">)", "og:image", " x "},  // not trimmed
      {R"(<meta property="og:site_name" content="Sam&#039;s Notes">)", "og:site_name",
       "Sam's Notes"},
      {R"(<meta property="og:title" content="Caf&eacute; &amp; Cr&#xE8;me&hellip; &copy 2024">)",
       "og:title", "Caf\u00e9 & Cr\u00e8me\u2026 \u00a9 2024"},
      // Text that only looks like a tag is no tag.
      {R"(<script>var m = '<meta property="og:title" content="script">';</script>)", "og:title",
       std::nullopt},
      {R"(<!-- <meta property="og:title" content="comment"> -->)", "og:title", std::nullopt},
      {R"(<p>og:title</p><meta property="og:title" content="after">)", "og:title", "after"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(meta_content(Document::parse(c.html), c.key), c.value) << c.html;

  OgMetadata og = read_open_graph(Document::parse(
      R"(<meta property="og:description" content="D"><meta property="og:site_name" content="S">)"));
  EXPECT_EQ(og, (OgMetadata{std::nullopt, "D", std::nullopt, "S", std::nullopt}));
}

// The title a browser shows: the first HTML <title> of the tree, whatever its attributes, in the
// head or wherever the parser put it, never one of an inline drawing or of a template.
TEST(PageText, TakesTheTitleABrowserShows) {
  struct Case {
    std::string_view html;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"<TITLE>  Caps \u00a0</TITLE>", "Caps"},  // Unicode white space trimmed
      {"<title data-rh=\"true\">With attributes</title>", "With attributes"},
      {"<title lang=en>x</title>", "x"},
      {"<title>   </title>", std::nullopt},
      {"<title>a &amp; b &#8211; Sam&#039;s</title>", "a & b \u2013 Sam's"},  // decoded
      {"<title>two\n   lines</title>", "two lines"},
      {"<title>open", "open"},  // a browser closes it at the end of the page
      {"<title>First</title><title>Second</title>", "First"},
      {"<body><svg><title>Icon</title></svg><h1>Page</h1></body>", std::nullopt},
      {"<head><title>Page</title></head><body><svg><title>Icon</title></svg></body>", "Page"},
      {"<body><svg><title>Icon</title></svg></body><title>Late</title>", "Late"},
      {"<head></head><body><p>x</p><title>In the body</title></body>", "In the body"},
      // A parser without scripting ends the head at the <img>: the title lands in the body.
      {"<head><meta charset=utf-8><noscript><img src=\"https://px.example/p.gif\"></noscript>"
       "<title>Real title</title><link rel=icon href=/i.png></head><body><p>x</p></body>",
       "Real title"},
      {"<body><math><title>Formula</title></math><title>After</title></body>", "After"},
      {"<body><svg><foreignObject><title>Inside HTML</title></foreignObject></svg></body>",
       "Inside HTML"},
      {"<head><template><title>Template</title></template><title>Page</title></head>", "Page"},
      {"<script>document.title = '<title>Script</title>'</script>", std::nullopt},
      {"<!-- <title>Comment</title> --><title>Real</title>", "Real"},
      {"<title><b>not</b> markup</title>", "<b>not</b> markup"},  // a title holds text only
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(html_title(Document::parse(c.html)), c.title) << c.html;
}

// meta.json: every member in its order, absent values as null; read strictly.
TEST(OpenGraph, MetaJsonIsWrittenAndReadByItsTable) {
  const OgMetadata og{"A \"quoted\" title", std::nullopt, "https://x.example/i.jpg", "Site",
                      "preview.jpg"};
  const std::string text = to_pretty(og);
  EXPECT_EQ(text,
            "{\n"
            "  \"title\": \"A \\\"quoted\\\" title\",\n"
            "  \"description\": null,\n"
            "  \"image_url\": \"https://x.example/i.jpg\",\n"
            "  \"site_name\": \"Site\",\n"
            "  \"preview_path\": \"preview.jpg\"\n"
            "}");
  EXPECT_EQ(read_json_text<OgMetadata>(text).value(), og);
  // Missing members take no value and unknown ones are skipped.
  EXPECT_EQ(read_json_text<OgMetadata>(R"({"site_name":"S","extra":[1]})").value(),
            (OgMetadata{std::nullopt, std::nullopt, std::nullopt, "S", std::nullopt}));
  for (const char* unusable :
       {R"({"title":1})", R"({"title":"a","title":"b"})", "\xEF\xBB\xBF{}", "{} x", "null"}) {
    EXPECT_FALSE(read_json_text<OgMetadata>(unusable).ok()) << unusable;
  }
}

}  // namespace
}  // namespace doroze::feeds
