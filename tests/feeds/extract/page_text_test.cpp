#include "feeds/extract/page_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace doroze::feeds {
namespace {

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
      // Every reference, named and numeric, as the HTML parser reads it in an attribute.
      {R"(<meta property="og:site_name" content="Sam&#039;s Notes">)", "og:site_name",
       "Sam's Notes"},
      {R"(<meta property="og:title" content="Caf&eacute; &amp; Cr&#xE8;me&hellip; &copy 2024">)",
       "og:title", "Caf\u00e9 & Cr\u00e8me\u2026 \u00a9 2024"},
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
      {"<title>a &amp; b &#8211; Sam&#039;s</title>", "a & b \u2013 Sam's"},  // references decoded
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
      // Images inside noscript are left for the tree's pass, which puts them in place.
      {R"(<noscript><img src="n.jpg"></noscript><p>x</p></body>)",
       R"(<noscript><img src="n.jpg"></noscript><p>x</p></body>)"},
      // After a placeholder src the lazy attribute stays for the tree's pass to choose.
      {R"(<img src="data:," data-src="real.jpg"><img data-src="next.jpg">)",
       R"(<img src="data:," data-src="real.jpg"><img src="next.jpg">)"},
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

// Passes that restart a search after every change would take quadratic time on these.
TEST(PageText, StaysLinearOnPagesMadeOfOnePattern) {
  const std::size_t n = 200'000;
  std::string lazy, srcset, metas;
  for (std::size_t i = 0; i < n; ++i) {
    lazy += "<img data-src=\"x\">";
    srcset += "<img srcset=\"a 1x, //b 2x\">";
  }
  std::string fixed = fix_lazy_images(lazy);
  EXPECT_EQ(fixed.size(), lazy.size() - 5 * n);
  EXPECT_EQ(fix_lazy_images(srcset).size(),
            srcset.size() + n * std::string("src=\"https://b\" ").size());
  std::string no_close(n, '<');
  EXPECT_EQ(fix_lazy_images(no_close + "data-src=\"q\""), no_close + "src=\"q\"");
}

// One tag holding the pattern many times: the time grows with the tag's length, not with its
// square (a search back to the tag's start at every occurrence would make it so). Both sizes are
// larger than the processor's caches, so that only the work differs between them.
TEST(PageText, OneTagOfManyLazySourcesTakesLinearTime) {
  const auto tag_of = [](std::size_t n) {
    std::string tag = "<img";
    for (std::size_t i = 0; i < n; ++i) tag += " data-src=\"x\"";
    return tag + ">";
  };
  const std::string small = tag_of(200'000), large = tag_of(800'000);
  const auto seconds_for = [](const std::string& tag) {
    const auto start = std::chrono::steady_clock::now();
    const std::string fixed = fix_lazy_images(tag);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(fixed.starts_with("<img src=\"x\" data-src=\"x\""));
    return took.count();
  };
  // The best of three rounds each, taken in turns.
  double small_best = 1e9, large_best = 1e9;
  for (int round = 0; round < 3; ++round) {
    small_best = std::min(small_best, seconds_for(small));
    large_best = std::min(large_best, seconds_for(large));
  }
  // Four times the input: about four times the time when linear, sixteen when quadratic.
  EXPECT_LT(large_best / std::max(small_best, 1e-6), 8.0)
      << small_best << " s, then " << large_best << " s";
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
