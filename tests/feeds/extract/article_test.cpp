#include "feeds/extract/article.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "feeds/support/fixture_server.hpp"
#include "feeds/support/markdown_safety.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace {

using doroze::testing::FixtureWeb;

std::string corpus_page(const std::string& name) {
  auto page = read_regular_file(std::filesystem::path(DOROZE_SOURCE_DIR) /
                                "tests/feeds/extract/corpus" / name);
  return page.ok() ? *page : std::string();
}

ExtractedArticle extracted(const HttpClient& client, std::string_view url) {
  auto article = fetch_and_extract(client, url);
  EXPECT_TRUE(article.ok()) << url << ": " << article.error();
  return article.ok() ? *article : ExtractedArticle{};
}

TEST(FetchAndExtract, TurnsAPageIntoMarkdownWithAbsoluteLinksAndItsImages) {
  FixtureWeb web;
  web.serve("/2024/river", "text/html; charset=utf-8", corpus_page("01-news.html"));
  web.redirect("/short", "https://news.example/2024/river");
  web.serve("/garden", "text/html", corpus_page("05-lazy-images.html"));
  HttpClient client(web.client_options());

  // After a redirect, links resolve against the address that answered.
  struct Case {
    std::string_view url;
    std::string origin;  // of the address that answered
  };
  for (const Case& c : {Case{"http://news.example/2024/river", "http://news.example"},
                        Case{"http://news.example/short", "https://news.example"}}) {
    ExtractedArticle article = extracted(client, c.url);
    EXPECT_EQ(article.title, "Why the River Floods Every Spring");  // og:title
    EXPECT_EQ(article.og.site_name, "The Valley Chronicle");
    EXPECT_FALSE(article.og.preview_path);
    EXPECT_NE(article.markdown.find("Every spring the river"), std::string::npos);
    EXPECT_EQ(article.markdown.find("Most read"), std::string::npos);
    EXPECT_EQ(article.image_urls, std::vector<std::string>{c.origin + "/img/river.jpg"});
    EXPECT_NE(article.markdown.find("](" + c.origin + "/topics/"), std::string::npos);
    EXPECT_EQ(testing::raw_html_in_markdown(article.markdown), "");
  }

  // Lazy images get their real sources before extraction.
  ExtractedArticle garden = extracted(client, "http://news.example/garden");
  EXPECT_EQ(garden.title, "A Garden That Feeds a Family");  // the title element
  const std::vector<std::string> images = {
      "http://news.example/img/garden-0.jpg", "http://news.example/img/garden-1.jpg",
      "http://news.example/img/garden-2.jpg", "https://cdn.example/beds-large.jpg"};
  EXPECT_EQ(garden.image_urls, images);

  for (const auto& request : web.requests())
    EXPECT_EQ(request.headers.find("User-Agent")->second, BROWSER_USER_AGENT);
}

TEST(FetchAndExtract, ConvertsAPageWithoutAnArticleUnderANotice) {
  FixtureWeb web;
  web.serve("/empty", "text/html", "<html><head><title> Nothing </title></head><body></body>");
  std::string long_page = "<p>";
  while (long_page.size() < 60'000) long_page += "\u00e9\u00e8\u4e2d";  // 2 + 2 + 3 bytes
  web.serve("/long", "text/html; charset=utf-8", "<body><script>" + long_page + "</script>");
  web.serve("/bare", "text/plain", "");
  HttpClient client(web.client_options());

  ExtractedArticle empty = extracted(client, "http://site.example/empty");
  EXPECT_EQ(empty.markdown, "*Readability extraction failed. Raw content below:*\n");
  EXPECT_EQ(empty.title, "Nothing");
  EXPECT_EQ(extracted(client, "http://site.example/bare").title, "Untitled");

  // The raw page is cut at 50,000 bytes, on a whole character.
  std::string page = "<body><script>" + long_page + "</script>";
  std::string_view cut = utf8_prefix(page, kRawPageLimit);
  EXPECT_LE(cut.size(), kRawPageLimit);
  EXPECT_GT(cut.size(), kRawPageLimit - 4);
  EXPECT_NE(static_cast<unsigned char>(page[cut.size()]) & 0xC0, 0x80);
  ExtractedArticle long_article = extracted(client, "http://site.example/long");
  EXPECT_NE(long_article.markdown.find("Raw content below"), std::string::npos);
}

TEST(FetchAndExtract, ReportsPagesThatCannotBeHad) {
  FixtureWeb web;
  web.serve("/gone", "text/html", "<p>Not found, but a long page of text all the same.</p>", 404);
  HttpClient client(web.client_options());
  struct Case {
    std::string_view url;
    std::string_view error_start;
  };
  const Case cases[] = {
      {"http://site.example/gone", "Failed to fetch article: HTTP status 404"},
      {"not a url", "Failed to fetch article: "},
      {"ftp://site.example/file", "Failed to fetch article: "},
      {"http://127.0.0.2:9/", "Failed to fetch article: "},
  };
  for (const Case& c : cases) {
    auto article = fetch_and_extract(client, c.url);
    ASSERT_FALSE(article.ok()) << c.url;
    EXPECT_TRUE(article.error().starts_with(c.error_start)) << c.url << ": " << article.error();
  }
}

TEST(FetchAndExtract, MakesCardsOfVideoLinks) {
  FixtureWeb web;
  web.serve("/watch", "text/html",
            R"(<meta property="og:title" content="A [tricky] &lt;b&gt; title">)"
            R"(<meta property="og:description" content="All about it.">)");
  HttpClient client(web.client_options());

  ExtractedArticle video = extracted(client, "http://www.youtube.com/watch?v=dQw4w9WgXcQ");
  EXPECT_EQ(video.title, "A [tricky] <b> title");
  EXPECT_EQ(video.image_urls,
            std::vector<std::string>{"https://img.youtube.com/vi/dQw4w9WgXcQ/maxresdefault.jpg"});
  EXPECT_EQ(video.markdown,
            "[![A \\[tricky\\] \\<b\\> title](https://img.youtube.com/vi/dQw4w9WgXcQ/"
            "maxresdefault.jpg)](http://www.youtube.com/watch?v=dQw4w9WgXcQ)\n\n"
            "**[Watch on YouTube](http://www.youtube.com/watch?v=dQw4w9WgXcQ)**\n\n"
            "> All about it.\n\n*Channel: YouTube*\n");

  // No Open Graph page: the fallbacks.
  ExtractedArticle plain = extracted(client, "http://youtu.be/abc?t=3");
  EXPECT_EQ(plain.title, "YouTube Video");
  EXPECT_NE(plain.markdown.find("> No description available."), std::string::npos);

  // The oEmbed answer cannot be had here: the Vimeo card falls back to its defaults.
  ExtractedArticle vimeo = extracted(client, "https://vimeo.com/76979871");
  EXPECT_EQ(vimeo.title, "Vimeo Video");
  EXPECT_TRUE(vimeo.image_urls.empty());
  EXPECT_EQ(vimeo.markdown,
            "# Vimeo Video\n\n**[Watch on Vimeo](https://vimeo.com/76979871)**\n\n"
            "> No description available.\n");
}

// An address that is no web address never becomes a card: a javascript: link that names a video
// is fetched like any other link, and the client refuses its scheme.
TEST(FetchAndExtract, MakesNoCardOfAnAddressOffTheWeb) {
  FixtureWeb web;
  HttpClient client(web.client_options());
  for (const char* url : {"javascript:alert(1)//youtube.com/watch?v=abc",
                          "data:text/html,youtu.be/abc", "javascript://vimeo.com/123"}) {
    auto article = fetch_and_extract(client, url);
    ASSERT_FALSE(article.ok()) << url;
    EXPECT_TRUE(article.error().starts_with("Failed to fetch article: unsupported address scheme"))
        << url << ": " << article.error();
  }
}

// What a page names has a length, and a page has a budget: titles and site names come out cut,
// an Open Graph image that is no web address is dropped, and a page whose tree would be too
// large is refused with a clear error before it is built.
TEST(FetchAndExtract, KeepsThePageWithinItsBudget) {
  FixtureWeb web;
  const std::string long_name(10'000, 'n');
  web.serve("/long", "text/html",
            "<html><head><meta property=\"og:title\" content=\"" + long_name +
                "\"><meta property=\"og:site_name\" content=\"" + long_name +
                "\"><meta property=\"og:description\" content=\"" + long_name +
                "\"><meta property=\"og:image\" content=\"javascript:alert(1)\"></head>"
                "<body><p>Text.</p></body></html>");
  std::string paragraphs;
  for (int i = 0; i < 800; ++i) paragraphs += "<p>x";
  web.serve("/large", "text/html", "<html><body>" + paragraphs + "</body></html>");
  HttpClientOptions options = web.client_options();
  options.reading.page.max_nodes = 1000;
  HttpClient client(options);

  ExtractedArticle article = extracted(client, "http://site.example/long");
  EXPECT_EQ(article.title.size(), kMaxNameBytes);
  EXPECT_EQ(article.og.title->size(), kMaxNameBytes);
  EXPECT_EQ(article.og.site_name->size(), kMaxNameBytes);
  EXPECT_EQ(article.og.description->size(), kMaxDescriptionBytes);
  EXPECT_EQ(article.og.image_url, std::nullopt);

  auto refused = fetch_and_extract(client, "http://site.example/large");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Failed to read article: the page is too large to read (more than 1000 elements and "
            "texts)");
}

}  // namespace
}  // namespace doroze::feeds
