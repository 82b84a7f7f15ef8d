/*
 * Checks how an address, or a page's HTML with its address, becomes an ExtractedArticle (title,
 * Markdown, image addresses, Open Graph data) or an error text. A test that serves pages registers
 * its replies by path on a FixtureWeb, builds an HttpClient from that web's options, and passes
 * addresses to fetch_and_extract, directly or through the extracted helper. The extract_page test
 * needs neither server nor client, since it hands over HTML as a string. Variants of one rule sit
 * in local tables of cases, walked by a loop that names the failing row. No state passes from one
 * test to the next.
 */
#include "feeds/extract/article.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "feeds/fixtures/fixture_server.hpp"
#include "feeds/fixtures/markdown_safety.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace doroze::feeds {
namespace {

using doroze::testing::FixtureReply;
using doroze::testing::FixtureWeb;

// An unreadable corpus file gives an empty page instead of an error, so a wrong name shows up as
// failed checks on the title or text of the article.
std::string corpus_page(const std::string& name) {
  auto page = read_regular_file(std::filesystem::path(DOROZE_SOURCE_DIR) /
                                "tests/feeds/extract/corpus" / name);
  return page.ok() ? *page : std::string();
}

// For addresses that must succeed. It returns a value, so it cannot use ASSERT, which leaves a
// void function; a failure is recorded with the address and error, and an empty article goes back
// so that the caller's checks can still run.
ExtractedArticle extracted(const HttpClient& client, std::string_view url) {
  auto article = fetch_and_extract(client, url);
  EXPECT_TRUE(article.ok()) << url << ": " << article.error();
  return article.ok() ? *article : ExtractedArticle{};
}

TEST(FetchAndExtract, TurnsAPageIntoMarkdownWithAbsoluteLinksAndItsImages) {
  // Declared before the client in each of these tests, so the client is destroyed first. Replies
  // are registered by path without a host, which lets one entry answer the same page over http and
  // https below.
  FixtureWeb web;
  web.serve("/2024/river", "text/html; charset=utf-8", corpus_page("01-news.html"));
  // The redirect also changes the scheme from http to https, so the links show whether they were
  // resolved against the address asked for or the one that answered.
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
    // Compares the whole list, so a second image, a duplicate or a relative address would fail as
    // well.
    EXPECT_EQ(article.image_urls, std::vector<std::string>{c.origin + "/img/river.jpg"});
    // The leading "](" ties the address to the target of a Markdown link, so the same address
    // standing in plain text would not satisfy the check.
    EXPECT_NE(article.markdown.find("](" + c.origin + "/topics/"), std::string::npos);
    EXPECT_EQ(testing::raw_html_in_markdown(article.markdown), "");
  }

  // Lazy images get their real sources before extraction.
  ExtractedArticle garden = extracted(client, "http://news.example/garden");
  EXPECT_EQ(garden.title, "A Garden That Feeds a Family");  // the title element
  // Order and count matter, as the vectors are compared whole. The first three sit on the page's
  // own host, while the last keeps a host of its own.
  const std::vector<std::string> images = {
      "http://news.example/img/garden-0.jpg", "http://news.example/img/garden-1.jpg",
      "http://news.example/img/garden-2.jpg", "https://cdn.example/beds-large.jpg"};
  EXPECT_EQ(garden.image_urls, images);

  // Runs after the fetches, so it covers the requests of the redirected address as well as those
  // of the pages.
  for (const auto& request : web.requests())
    EXPECT_EQ(request.headers.find("User-Agent")->second, BROWSER_USER_AGENT);
}

// The title of a saved page is the one a browser's tab shows: og:title first, else the first
// <title> of the page whatever its attributes, in the head or where the parser put it, never the
// title of an inline drawing.
TEST(FetchAndExtract, NamesThePageByTheTitleABrowserShows) {
  // The same article text stands in each page, so only the title markup differs from row to row.
  const std::string text =
      "<article><p>The committee met on Tuesday evening to discuss the plans for the new bridge "
      "over the river, which would carry both cars and bicycles.</p></article>";
  // The head text goes inside the head element and body_start goes right before the article. Both
  // are std::string because they are joined to string literals with +, which two plain character
  // pointers do not allow. The path serves as the address and as the label of a failure.
  struct Case {
    const char* path;
    std::string head;
    std::string body_start;
    const char* title;
  };
  // The svg rows come in a pair: a drawing's title loses to the page's own, and with no other
  // title it still is not used, which leaves "Untitled". The last row shows the whitespace rule
  // together with an upper-case tag: the line breaks and spaces around "Two" and "lines" shrink to
  // one space between the words and none at the ends.
  const Case cases[] = {
      {"/attributes", "<title data-rh=\"true\">With attributes | Site</title>", "",
       "With attributes | Site"},
      {"/svg-first", "<title>The page</title>",
       "<svg><title>Search icon</title><path d=\"M0 0\"/></svg>", "The page"},
      {"/svg-only", "", "<svg><title>Menu icon</title></svg>", "Untitled"},
      {"/body-title", "<meta charset=utf-8>", "<title>Written in the body</title>",
       "Written in the body"},
      // A tracking pixel in the head's <noscript> ends the head for a parser without scripting.
      {"/pixel-first",
       "<meta charset=utf-8><noscript><img src=\"https://px.example/p.gif\"></noscript>"
       "<title>Real title</title><meta name=description content=d>",
       "", "Real title"},
      {"/og-first", "<title>Tab</title><meta property=og:title content='From Open Graph'>", "",
       "From Open Graph"},
      {"/spaced", "<TITLE lang=en>\n  Two\n  lines  </TITLE>", "", "Two lines"},
  };
  FixtureWeb web;
  for (const Case& c : cases)
    web.serve(c.path, "text/html; charset=utf-8",
              "<!DOCTYPE html><html><head>" + c.head + "</head><body>" + c.body_start + text +
                  "</body></html>");
  HttpClient client(web.client_options());
  // Uses EXPECT through the helper, so one wrong title does not hide the results of the rows after
  // it.
  for (const Case& c : cases)
    EXPECT_EQ(extracted(client, std::string("http://news.example") + c.path).title, c.title)
        << c.path;
}

TEST(FetchAndExtract, ConvertsAPageWithoutAnArticleUnderANotice) {
  FixtureWeb web;
  // The body has nothing to convert, so the notice alone must make up the Markdown. The title is
  // still read, with the spaces around it trimmed.
  web.serve("/empty", "text/html", "<html><head><title> Nothing </title></head><body></body>");
  // Starts at 3 bytes and grows by 7 a round, so 8,571 rounds end it at exactly 60,000 bytes, past
  // the raw page limit. Characters of two widths make it likely that a limit counted in bytes
  // falls inside one.
  std::string long_page = "<p>";
  while (long_page.size() < 60'000) long_page += "\u00e9\u00e8\u4e2d";  // 2 + 2 + 3 bytes
  // The text sits in a script, which is no article text, so the extraction finds nothing and the
  // raw page is used in spite of its length.
  web.serve("/long", "text/html; charset=utf-8", "<body><script>" + long_page + "</script>");
  web.serve("/bare", "text/html", "");
  HttpClient client(web.client_options());

  ExtractedArticle empty = extracted(client, "http://site.example/empty");
  EXPECT_EQ(empty.markdown, "*Readability extraction failed. Raw content below:*\n");
  EXPECT_EQ(empty.title, "Nothing");
  EXPECT_EQ(extracted(client, "http://site.example/bare").title, "Untitled");

  // The raw page is cut at 50,000 bytes, on a whole character.
  std::string page = "<body><script>" + long_page + "</script>";
  // The limit does fall inside a character here. The tags take 14 bytes and "<p>" 3, so the 7-byte
  // groups start at byte 17; after 7,140 of them the next starts at 49,997. Its second character
  // fills bytes 49,999 and 50,000, so the cut must step back to 49,999 bytes.
  std::string_view cut = utf8_prefix(page, kRawPageLimit);
  EXPECT_LE(cut.size(), kRawPageLimit);
  // A UTF-8 character has at most 4 bytes, so keeping whole characters gives up at most 3 bytes of
  // the limit. A shorter result would mean that text was dropped needlessly.
  EXPECT_GT(cut.size(), kRawPageLimit - 4);
  // Continuation bytes in UTF-8 have the top bits 10, which the mask turns into 0x80. If the first
  // byte left out were one, the cut would have split a character. The index is in range because
  // the page is longer than the limit.
  EXPECT_NE(static_cast<unsigned char>(page[cut.size()]) & 0xC0, 0x80);
  ExtractedArticle long_article = extracted(client, "http://site.example/long");
  EXPECT_NE(long_article.markdown.find("Raw content below"), std::string::npos);
}

TEST(FetchAndExtract, ReportsPagesThatCannotBeHad) {
  FixtureWeb web;
  // The reply has readable text on purpose: the status must decide, or an error page would be
  // saved as an article.
  web.serve("/gone", "text/html", "<p>Not found, but a long page of text all the same.</p>", 404);
  HttpClient client(web.client_options());
  // Only the start of the error is compared, so the client's own wording of a network or address
  // failure may vary.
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
    // ASSERT ends the test here, because the next line reads an error that a successful result
    // would not have.
    ASSERT_FALSE(article.ok()) << c.url;
    EXPECT_TRUE(article.error().starts_with(c.error_start)) << c.url << ": " << article.error();
  }
}

TEST(FetchAndExtract, MakesCardsOfVideoLinks) {
  FixtureWeb web;
  // Stands in for the watch page of the video, whose query is no part of the registered path. The
  // title holds brackets and, once its entities are decoded, angle brackets, so it tests the
  // escaping in the card.
  web.serve("/watch", "text/html",
            R"(<meta property="og:title" content="A [tricky] &lt;b&gt; title">)"
            R"(<meta property="og:description" content="All about it.">)");
  HttpClient client(web.client_options());

  ExtractedArticle video = extracted(client, "http://www.youtube.com/watch?v=dQw4w9WgXcQ");
  // The title field holds plain text: entities are decoded and nothing is escaped. Escaping
  // belongs to the Markdown alone, as the check of the card shows.
  EXPECT_EQ(video.title, "A [tricky] <b> title");
  // The address is built around the video's id: v=dQw4w9WgXcQ becomes the folder name under /vi/.
  EXPECT_EQ(video.image_urls,
            std::vector<std::string>{"https://img.youtube.com/vi/dQw4w9WgXcQ/maxresdefault.jpg"});
  // Unescaped, "<b>" would be raw HTML in the Markdown and the brackets could be read as link
  // syntax. The picture and the link below it both lead to the address as it was given, http
  // included.
  EXPECT_EQ(video.markdown,
            "[![A \\[tricky\\] \\<b\\> title](https://img.youtube.com/vi/dQw4w9WgXcQ/"
            "maxresdefault.jpg)](http://www.youtube.com/watch?v=dQw4w9WgXcQ)\n\n"
            "**[Watch on YouTube](http://www.youtube.com/watch?v=dQw4w9WgXcQ)**\n\n"
            "> All about it.\n\n*Channel: YouTube*\n");

  // No Open Graph page: the fallbacks.
  ExtractedArticle plain = extracted(client, "http://youtu.be/abc?t=3");
  // The short link has its own path, for which nothing is served. A card without its metadata must
  // still be a success, as the helper checks.
  EXPECT_EQ(plain.title, "YouTube Video");
  EXPECT_NE(plain.markdown.find("> No description available."), std::string::npos);

  // The oEmbed answer cannot be had here: the Vimeo card falls back to its defaults.
  ExtractedArticle vimeo = extracted(client, "https://vimeo.com/76979871");
  EXPECT_EQ(vimeo.title, "Vimeo Video");
  EXPECT_TRUE(vimeo.image_urls.empty());
  // Without a thumbnail the card opens with the title as a heading instead of a linked picture,
  // and it has no channel line.
  EXPECT_EQ(vimeo.markdown,
            "# Vimeo Video\n\n**[Watch on Vimeo](https://vimeo.com/76979871)**\n\n"
            "> No description available.\n");
}

// What readers keep of pages as sites write them: each row one shape, with what its Markdown
// must hold and must not hold, and the images it lists.
TEST(ExtractPage, KeepsWhatReadersExpect) {
  // Enough prose for the extraction to accept the page as an article, so that a row fails over its
  // own shape and not for lack of text.
  const std::string text =
      "<p>The committee met on Tuesday to discuss the river, its floods and the new dikes, and "
      "what the town will do about them this spring, as every year since the great flood.</p>"
      "<p>Another paragraph, with more words, commas, and the kind of sentences that make up an "
      "article that a reader came to the page for, long enough to count for a lot.</p>";
  // The holds and lacks lists are substrings of the Markdown, and an empty one checks nothing. The
  // images list is compared whole, so an empty one demands that the article list no image.
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> holds;
    std::vector<std::string> lacks;
    std::vector<std::string> images;
  };
  const Case cases[] = {
      {"a placeholder first, the real image in data-src",
       "<article><img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" "
       "data-src=\"/img/real.jpg\" alt=\"Dikes\">" +
           text + "</article>",
       {"![Dikes](https://news.example/img/real.jpg)"},
       {"data:"},
       {"https://news.example/img/real.jpg"}},
      {"a blank gif marked lazy, the real image in data-lazy-src",
       "<article><img class=\"lazyload\" src=\"/blank.gif\" data-lazy-src=\"/img/l.jpg\">" + text +
           "</article>",
       {"(https://news.example/img/l.jpg)"},
       {"blank.gif"},
       {"https://news.example/img/l.jpg"}},
      {"data-srcset only",
       "<article><img data-srcset=\"/img/s-400.jpg 400w, /img/s-1200.jpg 1200w\">" + text +
           "</article>",
       {"(https://news.example/img/s-1200.jpg)"},
       {},
       {"https://news.example/img/s-1200.jpg"}},
      {"a noscript copy beside the placeholder",
       "<article><div class=\"wrap\"><img src=\"data:,\"></div><noscript><img "
       "src=\"/img/n.jpg\" alt=\"Copy\"></noscript>" +
           text + "</article>",
       {"(https://news.example/img/n.jpg)"},
       {},
       {"https://news.example/img/n.jpg"}},
      {"a video player in the article",
       "<article>" + text +
           "<p><iframe title=\"The flood\" "
           "src=\"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ?rel=0\"></iframe></p>" +
           text + "<iframe src=\"https://player.vimeo.com/video/76979871\"></iframe></article>",
       {"[![The flood](https://img.youtube.com/vi/dQw4w9WgXcQ/maxresdefault.jpg)]"
        "(https://www.youtube.com/watch?v=dQw4w9WgXcQ)",
        "**[Watch on YouTube](https://www.youtube.com/watch?v=dQw4w9WgXcQ)**",
        "**[Watch on Vimeo](https://vimeo.com/76979871)**"},
       {"iframe", "nocookie"},
       {"https://img.youtube.com/vi/dQw4w9WgXcQ/maxresdefault.jpg"}},
      {"the lead figure in the article's header",
       "<article><header class=\"entry-header\"><h1>The River</h1><figure><img "
       "src=\"/img/lead.jpg\" alt=\"The river\"><figcaption>The river in March. Photo: Ann"
       "</figcaption></figure></header><div class=\"entry-content\">" +
           text + "</div></article>",
       {"![The river](https://news.example/img/lead.jpg)", "The river in March. Photo: Ann"},
       {},
       {"https://news.example/img/lead.jpg"}},
      {"a quotation's attribution",
       "<article>" + text +
           "<blockquote><p>The water will come.</p><footer>— <cite>The mayor"
           "</cite></footer></blockquote>" +
           text + "</article>",
       {"> The water will come.", "The mayor"},
       {},
       {}},
      {"skip links",
       "<body><a class=\"skip-link screen-reader-text\" href=\"#content\">Skip to content</a>"
       "<a href=\"#main\">Jump to main content</a><article id=\"content\">" +
           text + "</article></body>",
       {"The committee met"},
       {"Skip to", "Jump to"},
       {}},
      {"permalinks beside headings and captions",
       "<article><h2 id=\"intro\">Intro<a class=\"headerlink\" href=\"#intro\">\u00b6</a></h2>" +
           text + "<h3 id=\"s\">More <a href=\"#s\">#</a></h3>" + text +
           "<p>See <a href=\"#intro\">the intro</a>.</p></article>",
       {"## Intro\n", "### More\n", "[the intro](#intro)"},
       {"\u00b6", "[#]"},
       {}},
      {"a base element",
       "<head><base href=\"https://cdn.example/news/\"></head><body><article><img "
       "src=\"pic.jpg\"><a href=\"more.html\">more</a>" +
           text + "</article></body>",
       {"(https://cdn.example/news/pic.jpg)", "(https://cdn.example/news/more.html)"},
       {},
       {"https://cdn.example/news/pic.jpg"}},
  };
  for (const Case& c : cases) {
    // The address is not fetched; it only gives relative links and images something to resolve
    // against.
    auto article = extract_page(c.html, "https://news.example/2024/river");
    ASSERT_TRUE(article.ok()) << c.what;
    for (const std::string& part : c.holds)
      EXPECT_NE(article->markdown.find(part), std::string::npos)
          << c.what << ": " << part << " in\n"
          << article->markdown;
    for (const std::string& part : c.lacks)
      EXPECT_EQ(article->markdown.find(part), std::string::npos)
          << c.what << ": " << part << " in\n"
          << article->markdown;
    // Stands apart from the Markdown checks because the list is a separate result: an image could
    // be right in the text and still be missing from the list, or listed twice.
    EXPECT_EQ(article->image_urls, c.images) << c.what;
    EXPECT_EQ(testing::raw_html_in_markdown(article->markdown), "") << c.what;
  }

  // A relative or scheme-relative og:image names an image of the page (or of its base).
  struct OgCase {
    const char* head;
    const char* image;
  };
  // Resolution follows the usual rules for addresses: "/og/lead.jpg" keeps the page's scheme and
  // host, "//cdn.example/og.jpg" takes only its https, "og.jpg" goes below the base's folder, and
  // a full address stays as it is.
  const OgCase og_cases[] = {
      {"<meta property=\"og:image\" content=\"/og/lead.jpg\">", "https://news.example/og/lead.jpg"},
      {"<meta property=\"og:image\" content=\"//cdn.example/og.jpg\">",
       "https://cdn.example/og.jpg"},
      {"<base href=\"https://static.example/a/\"><meta property=\"og:image\" content=\"og.jpg\">",
       "https://static.example/a/og.jpg"},
      {"<meta property=\"og:image\" content=\"https://img.example/x.jpg\">",
       "https://img.example/x.jpg"},
  };
  for (const OgCase& c : og_cases) {
    auto article = extract_page(std::string("<head>") + c.head + "</head><body>" + text + "</body>",
                                "https://news.example/2024/river");
    ASSERT_TRUE(article.ok());
    EXPECT_EQ(article->og.image_url, c.image) << c.head;
  }
}

// A link to anything but a page becomes a link card from the answer's headers (or its first
// bytes when the headers do not say), without the body: the cap here is a megabyte and the files
// are a gigabyte, or never end.
TEST(FetchAndExtract, TurnsLinksToFilesIntoCardsWithoutDownloadingThem) {
  FixtureWeb web;
  // Declares 1 << 30 bytes, 1,024 times the cap set on the client below. A fetch that went on to
  // read the body could not succeed, so a finished card shows that it stopped early.
  const auto huge = [&](const std::string& path, const std::string& type) {
    FixtureReply reply;
    reply.content_type = type;
    reply.mode = FixtureReply::Body::Huge;
    reply.declared_length = std::uint64_t{1} << 30;
    web.serve(path, reply);
  };
  // Gives no length, so only the bytes can show that the file is large. The start holds the bytes
  // by which a format is recognised, and the filler after it is the same for each file.
  const auto endless = [&](const std::string& path, const std::string& type, std::string start) {
    FixtureReply reply;
    reply.content_type = type;
    reply.mode = FixtureReply::Body::Endless;
    reply.body = std::move(start) + std::string(4096, '\x55');
    web.serve(path, reply);
  };
  huge("/episode.mp3", "audio/mpeg");
  huge("/talk.mp4", "video/mp4; codecs=avc1");
  huge("/paper.pdf", "application/pdf");
  huge("/photo.jpg", "image/jpeg");
  huge("/data.zip", "application/zip");
  huge("/notes.txt", "text/plain; charset=utf-8");
  endless("/untyped", "", "ID3\x04\x00\x00\x00\x00\x00\x00");
  endless("/octets", "application/octet-stream", "%PDF-1.7\n");
  // The declared type says page, but the first bytes say audio and must win. The length is passed
  // because the literal contains a zero byte, where a conversion from a plain character pointer
  // would stop.
  endless("/lying", "text/html", std::string("OggS\0\x02", 6));
  // Registered under the escaped path, as the client asks for it. The file name used as the title
  // at the end of the test is the decoded one, with %20 turned into a space.
  web.serve("/Episode%2042.mp3", "audio/mpeg", std::string(2048, '\xFF'));
  // Sniffing works the other way too: without a declared type, a body that starts like HTML is
  // read as a page and not offered as a file.
  web.serve("/sniffed-page", "", "<!DOCTYPE html><title>Sniffed</title><p>A page after all.</p>");
  web.serve("/xhtml", "application/xhtml+xml",
            "<html xmlns='http://www.w3.org/1999/xhtml'><head><title>X</title></head>"
            "<body><p>An XHTML page.</p></body></html>");
  HttpLimits limits;
  limits.max_body_bytes = 1 << 20;
  HttpClient client(web.client_options(limits));

  // A null card marks a row whose answer must be read as a page; its kind is then not used.
  struct Case {
    const char* path;
    const char* card;  // the card's link words, or nullptr for an extracted page
    const char* kind;  // the card's last line
  };
  // The last line of a card names the declared type without its parameters, so "video/mp4;
  // codecs=avc1" gives "video/mp4". Where the first bytes decided, it names the kind alone, as the
  // declared type was absent or said something else. Plain text counts as a file, not as a page.
  const Case cases[] = {
      {"/episode.mp3", "Listen to the audio", "*Audio: audio/mpeg*"},
      {"/talk.mp4", "Watch the video", "*Video: video/mp4*"},
      {"/paper.pdf", "Open the PDF", "*PDF document: application/pdf*"},
      {"/photo.jpg", "View the image", "*Image: image/jpeg*"},
      {"/data.zip", "Open the file", "*File: application/zip*"},
      {"/notes.txt", "Open the file", "*File: text/plain*"},
      {"/untyped", "Listen to the audio", "*Audio*"},
      {"/octets", "Open the PDF", "*PDF document*"},
      {"/lying", "Listen to the audio", "*Audio*"},
      {"/sniffed-page", nullptr, nullptr},
      {"/xhtml", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::string url = std::string("https://site.example") + c.path;
    // The third argument is a title known to the caller. A file has no title element to read, so
    // the card takes this one for its title and heading.
    auto article = fetch_and_extract(client, url, "Episode 7: The Tides");
    ASSERT_TRUE(article.ok()) << c.path << ": " << article.error();
    // The "**[" that opens a card's link line must be absent, and the word "page" occurs in the
    // text of both served pages. The continue matters: the checks below build a std::string from
    // the card, which must not be null.
    if (c.card == nullptr) {
      EXPECT_EQ(article->markdown.find("**["), std::string::npos) << c.path;
      EXPECT_NE(article->markdown.find("page"), std::string::npos) << c.path;
      continue;
    }
    EXPECT_EQ(article->title, "Episode 7: The Tides") << c.path;
    EXPECT_EQ(article->markdown, "# Episode 7: The Tides\n\n**[" + std::string(c.card) + "](" +
                                     url + ")**\n\n" + c.kind + "\n")
        << c.path;
    EXPECT_TRUE(article->image_urls.empty());
    // Nothing of the file is read as a page, so its metadata must equal a default one in all that
    // the comparison covers.
    EXPECT_EQ(article->og, OgMetadata{});
  }
  // Without a title of its own, a file goes by its name.
  EXPECT_EQ(extracted(client, "https://site.example/Episode%2042.mp3").title, "Episode 42.mp3");
}

// An address that is no web address never becomes a card: a javascript: link that names a video
// is fetched like any other link, and the client refuses its scheme.
TEST(FetchAndExtract, MakesNoCardOfAnAddressOffTheWeb) {
  // No page is registered, since the addresses must be refused for their scheme before a reply
  // could matter.
  FixtureWeb web;
  HttpClient client(web.client_options());
  // Each address contains something that a loose search for video links would match. The last one
  // even parses with vimeo.com as its host, so a check of the host without the scheme would let it
  // through.
  for (const char* url : {"javascript:alert(1)//youtube.com/watch?v=abc",
                          "data:text/html,youtu.be/abc", "javascript://vimeo.com/123"}) {
    auto article = fetch_and_extract(client, url);
    ASSERT_FALSE(article.ok()) << url;
    // The expected start includes the reason, so a failure of another kind, such as a missing
    // page, would not pass for the refusal.
    EXPECT_TRUE(article.error().starts_with("Failed to fetch article: unsupported address scheme"))
        << url << ": " << article.error();
  }
}

// What a page names has a length, and a page has a budget: titles and site names come out cut,
// an Open Graph image that is no web address is dropped, and a page whose tree would be too
// large is refused with a clear error before it is built.
TEST(FetchAndExtract, KeepsThePageWithinItsBudget) {
  FixtureWeb web;
  // One byte a character, so the cut can land exactly on the limit and the sizes can be compared
  // for equality. Wider characters could leave the result a few bytes short.
  const std::string long_name(10'000, 'n');
  web.serve("/long", "text/html",
            "<html><head><meta property=\"og:title\" content=\"" + long_name +
                "\"><meta property=\"og:site_name\" content=\"" + long_name +
                "\"><meta property=\"og:description\" content=\"" + long_name +
                "\"><meta property=\"og:image\" content=\"javascript:alert(1)\"></head>"
                "<body><p>Text.</p></body></html>");
  std::string paragraphs;
  // A new <p> closes the one before it, so this gives 800 sibling elements with a text in each.
  // Neither count alone passes the limit of 1,000, but the 1,600 together do, which shows that
  // texts count too.
  for (int i = 0; i < 800; ++i) paragraphs += "<p>x";
  web.serve("/large", "text/html", "<html><body>" + paragraphs + "</body></html>");
  HttpClientOptions options = web.client_options();
  // Lowered so that a small page can go over it. The limit travels with the client's options to
  // the reading of the page, and the long-named page stays far below it.
  options.reading.page.max_nodes = 1000;
  HttpClient client(options);

  ExtractedArticle article = extracted(client, "http://site.example/long");
  EXPECT_EQ(article.title.size(), kMaxNameBytes);
  EXPECT_EQ(article.og.title->size(), kMaxNameBytes);
  EXPECT_EQ(article.og.site_name->size(), kMaxNameBytes);
  EXPECT_EQ(article.og.description->size(), kMaxDescriptionBytes);
  EXPECT_EQ(article.og.image_url, std::nullopt);

  // Calls fetch_and_extract directly, because the helper would record the expected refusal as a
  // failure.
  auto refused = fetch_and_extract(client, "http://site.example/large");
  ASSERT_FALSE(refused.ok());
  // "Failed to read" sets this apart from the "Failed to fetch" errors: the answer arrived, and
  // its content was refused. The number in the message is the limit set above.
  EXPECT_EQ(refused.error(),
            "Failed to read article: the page is too large to read (more than 1000 elements and "
            "texts)");
}

}  // namespace
}  // namespace doroze::feeds
