#include "feeds/extract/page_text.hpp"

#include <gtest/gtest.h>

namespace doroze::feeds {
namespace {

using Texts = std::vector<std::string>;

TEST(PageText, ReadsMetaContentByPropertyThenName) {
  struct Case {
    std::string_view html;
    std::string_view key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {R"(<meta property="og:title" content="Hello">)", "og:title", "Hello"},
      {R"(<META PROPERTY="og:title" CONTENT=  'Single'>)", "og:title", "Single"},  // case, quote
      {R"(<meta property="og:title" content ="spaced">)", "og:title", std::nullopt},
      {R"(<meta property='og:title' content="x">)", "og:title", std::nullopt},  // single-quoted key
      {R"(<meta name="og:title" content="By name">)", "og:title", "By name"},
      {R"(<meta property="og:title" content=""><meta name="og:title" content="n">)", "og:title",
       "n"},  // empty property value: the name attribute is tried
      {R"(<meta property="og:title" content="&amp;amp; &lt;b&gt; &quot;q&quot;">)", "og:title",
       "&amp; <b> \"q\""},  // one decoding pass, &amp; first
      {R"(<meta property="og:title" content="no end)", "og:title", std::nullopt},
      {R"(<meta property="og:title" content=bare>)", "og:title", std::nullopt},
      {R"(<meta content="before" property="og:title">)", "og:title", "before"},
      {R"(<meta property="og:image" content=" x ">)", "og:image", " x "},  // not trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(meta_content(c.html, c.key), c.value) << c.html;

  OgMetadata og = read_open_graph(
      R"(<meta property="og:description" content="D"><meta property="og:site_name" content="S">)");
  EXPECT_EQ(og, (OgMetadata{std::nullopt, "D", std::nullopt, "S", std::nullopt}));
}

TEST(PageText, TakesTheTitleElementTrimmed) {
  struct Case {
    std::string_view html;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"<TITLE>  Caps \u00a0</TITLE>", "Caps"},    // Unicode white space trimmed
      {"<title lang=en>x</title>", std::nullopt},  // attributes: not found
      {"<title>   </title>", std::nullopt},
      {"<title>a &amp; b</title>", "a &amp; b"},  // no entity decoding
      {"<title>open", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(html_title(c.html), c.title) << c.html;
}

TEST(PageText, GivesLazyImagesRealSources) {
  struct Case {
    std::string_view html;
    std::string_view fixed;
  };
  const Case cases[] = {
      {R"(<img data-src="a.jpg">)", R"(<img src="a.jpg">)"},
      {R"(<img data-src="http://x/a.jpg" src="data:,">)",
       R"(<img src="http://x/a.jpg" src="data:,">)"},
      // A tag with an http source stops the name: later tags keep it too.
      {R"(<img data-src="1"><img src="http://x" data-src="2"><img data-src="3">)",
       R"(<img src="1"><img src="http://x" data-src="2"><img data-src="3">)"},
      {R"(<img data-lazy-src="b"><img data-original="c"><img data-hi-res-src="d">)",
       R"(<img src="b"><img src="c"><img src="d">)"},
      // A replacement that completes another occurrence is handled as well.
      {R"(<img data-data-src="e">)", R"(<img src="e">)"},
      // Images inside noscript are copied before the last </body>; no body end, no copy.
      {R"(<noscript><img src="n.jpg"></noscript><p>x</p></body>)",
       R"(<noscript><img src="n.jpg"></noscript><p>x</p><img src="n.jpg"></body>)"},
      {R"(<noscript><img src="n.jpg"></noscript>)", R"(<noscript><img src="n.jpg"></noscript>)"},
      // srcset: the last absolute candidate becomes src; relative only: untouched.
      {R"(<img srcset="small.jpg 1x, https://x/big.jpg 2x">)",
       R"(<img src="https://x/big.jpg" srcset="small.jpg 1x, https://x/big.jpg 2x">)"},
      {R"(<img srcset="a.jpg 1x, b.jpg 2x">)", R"(<img srcset="a.jpg 1x, b.jpg 2x">)"},
      {R"(<img srcset="//cdn/p.jpg">)", R"(<img src="https://cdn/p.jpg" srcset="//cdn/p.jpg">)"},
      {R"(<img data-srcset="http://y/q.jpg">)",
       R"(<img data-src="http://y/q.jpg" srcset="http://y/q.jpg">)"},
      {R"(<img src="http://z/1.jpg" srcset="http://z/2.jpg">)",
       R"(<img src="http://z/1.jpg" srcset="http://z/2.jpg">)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fix_lazy_images(c.html), c.fixed) << c.html;
}

TEST(PageText, FindsTheImageAddressesOfMarkdown) {
  struct Case {
    std::string_view markdown;
    Texts urls;
  };
  const Case cases[] = {
      {"![a](https://x/1.jpg) text ![b]( http://x/2.png )", {"https://x/1.jpg", "http://x/2.png"}},
      {"![a](https://x/1.jpg \"Title\")", {"https://x/1.jpg \"Title\""}},  // title kept
      {"![a](/local.jpg) ![b](https://x/1.jpg) ![c](https://x/1.jpg)",
       {"https://x/1.jpg", "https://x/1.jpg"}},
      {"![no target ![x](https://y/z.gif)", {"https://y/z.gif"}},
      {"![broken](https://x/open", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(markdown_image_urls(c.markdown), c.urls) << c.markdown;
}

// Passes that restart a search after every change would take quadratic time on these.
TEST(PageText, StaysLinearOnPagesMadeOfOnePattern) {
  const std::size_t n = 200'000;
  std::string lazy, srcset, images, metas;
  for (std::size_t i = 0; i < n; ++i) {
    lazy += "<img data-src=\"x\">";
    srcset += "<img srcset=\"a 1x, //b 2x\">";
    images += "![";
  }
  std::string fixed = fix_lazy_images(lazy);
  EXPECT_EQ(fixed.size(), lazy.size() - 5 * n);
  EXPECT_EQ(fix_lazy_images(srcset).size(),
            srcset.size() + n * std::string("src=\"https://b\" ").size());
  EXPECT_TRUE(markdown_image_urls(images).empty());
  std::string no_close(n, '<');
  EXPECT_EQ(fix_lazy_images(no_close + "data-src=\"q\""), no_close + "src=\"q\"");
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
