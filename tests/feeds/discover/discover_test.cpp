#include "feeds/discover/discover.hpp"

#include <gtest/gtest.h>

#include "feeds/support/fixture_server.hpp"

namespace doroze {
namespace {

using testing::FixtureWeb;

// Every variant as one line: the kind, then its fields in order, "null" for an absent one.
std::string show(const UrlInspection& inspection) {
  const auto opt = [](const std::optional<std::string>& s) { return s.value_or("null"); };
  std::string out(inspection_kind(inspection));
  if (const auto* f = std::get_if<inspection::Feed>(&inspection)) {
    out +=
        " " + f->url + " | " + f->title + " | " + opt(f->description) + " | " + opt(f->favicon_url);
  } else if (const auto* p = std::get_if<inspection::PageWithFeed>(&inspection)) {
    out += " " + p->page_url + " | " + p->feed_url + " | " + opt(p->feed_title) + " | " +
           opt(p->favicon_url);
  } else if (const auto* o = std::get_if<inspection::PageOnly>(&inspection)) {
    out += " " + o->url + " | " + opt(o->title) + " | " + opt(o->favicon_url);
  } else {
    out += " " + std::get<inspection::Invalid>(inspection).reason;
  }
  return out;
}

constexpr const char* kRss =
    "<?xml version='1.0'?><rss><channel><title>Site News</title>"
    "<description>All of it</description></channel></rss>";

TEST(ClassifyPage, ReadsTheTitleIconAndFeedLinkOfTheHead) {
  const char* page = "https://site.example/blog/post";
  struct Case {
    const char* html;
    const char* expected;
  };
  const Case cases[] = {
      // References decoded once, as a browser shows the title; white space collapsed.
      {"<title> A &amp;lt; B </title>",
       "PageOnly https://site.example/blog/post | A &lt; B | https://site.example/favicon.ico"},
      {"<title>Q &quot;&#39;&#x27;&gt; Sam&#039;s\n  Notes</title>",
       "PageOnly https://site.example/blog/post | Q \"''> Sam's Notes | "
       "https://site.example/favicon.ico"},
      {"<title>   </title>",
       "PageOnly https://site.example/blog/post | null | "
       "https://site.example/favicon.ico"},
      // Capitals everywhere; the href keeps its case.
      {"<LINK REL=\"ICON\" HREF=\"/Img/Fav.PNG\">",
       "PageOnly https://site.example/blog/post | null | https://site.example/Img/Fav.PNG"},
      // Attributes as the parser reads them: unquoted, single-quoted; data-href is no href.
      {"<link rel=\"icon\" href=/x.png><link rel='icon' href='y.png'>",
       "PageOnly https://site.example/blog/post | null | https://site.example/x.png"},
      {"<link rel=\"shortcut icon\" data-href=\"//cdn.example/i.ico\">",
       "PageOnly https://site.example/blog/post | null | https://site.example/favicon.ico"},
      {"<link rel=\"apple-touch-icon\" href=\"t.png\"><link rel=\"shortcut icon\" href=\"s.ico\">",
       "PageOnly https://site.example/blog/post | null | https://site.example/blog/s.ico"},
      // A feed link: alternate Atom with a relative href and no title.
      {"<title>Blog</title><link rel=\"alternate\" type=\"application/atom+xml\" href=\"/atom\">",
       "PageWithFeed https://site.example/blog/post | https://site.example/atom | null | "
       "https://site.example/favicon.ico"},
      // The first type without an href gives way to the second type; references decoded.
      {"<link type=\"application/rss+xml\" title=\"no href\">"
       "<link type=\"application/atom+xml\" href=\"https://feeds.example/a?x=1&amp;y=2\" "
       "title=\"A &amp; B\">",
       "PageWithFeed https://site.example/blog/post | https://feeds.example/a?x=1&y=2 | A & B | "
       "https://site.example/favicon.ico"},
      {"<link rel=alternate type=application/feed+json href='feed.json'>",
       "PageWithFeed https://site.example/blog/post | https://site.example/blog/feed.json | null | "
       "https://site.example/favicon.ico"},
      // Only <link> elements of the head count: not an <a>, a script's text or the body.
      {"<head><link rel=\"stylesheet\" href=\"/style.css\"><link rel=\"icon\" href=\"/f.ico\">"
       "<script>var t = 'application/rss+xml';</script></head>"
       "<body><a type=\"application/rss+xml\" href=\"/a-feed\">RSS</a>"
       "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/late\"></body>",
       "PageOnly https://site.example/blog/post | null | https://site.example/f.ico"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(classify_page(page, c.html)), c.expected) << c.html;
}

TEST(ClassifyPage, ResolvesAddressesAgainstThePage) {
  EXPECT_EQ(resolve_href("https://a.example/x/y", "HTTPS://b.example"), "https://b.example/");
  EXPECT_EQ(resolve_href("https://a.example/x/y", "https://B.example"), "https://B.example");
  EXPECT_EQ(resolve_href("https://a.example/x/y#f", ""), "https://a.example/x/y");
  EXPECT_EQ(resolve_href("https://a.example/x/y", "//c.example/z"), "https://c.example/z");
  EXPECT_EQ(resolve_href("not a base", "/z"), "/z");
  EXPECT_EQ(resolve_href("https://a.example/", "http://[::1"), "http://[::1");

  // The icon of the server that answered: its port is kept, the user name is not.
  EXPECT_EQ(default_favicon_url("https://User@Site.Example:8443/a?b#c"),
            "https://site.example:8443/favicon.ico");
  EXPECT_EQ(default_favicon_url("no scheme"), std::nullopt);
}

TEST(DiscoverUrl, AnswersEachOfTheFourKinds) {
  FixtureWeb web({8080});
  web.serve("/", "text/xml", kRss);
  web.serve("/feed.json", "application/feed+json",
            R"({"version":"https://jsonfeed.org/version/1.1","title":"J"})");
  web.serve("/json-as-json", "application/json",
            R"({"version":"https://jsonfeed.org/version/1.1","title":"J"})");
  web.serve("/xhtml", "application/xhtml+xml", "<html><head><title>X</title></head></html>");
  web.serve("/missing", "text/html",
            "<link rel='alternate' type='application/rss+xml' href='/rss.xml'>", 404);
  web.serve("/plain", "text/html", "<title>Plain</title>");
  web.serve("/untitled-feed", "text/html; charset=utf-8", "  <rss><channel/></rss>");
  web.serve_stall("/stall", "<html>", "text/html");
  HttpLimits limits;
  limits.stall_timeout = std::chrono::milliseconds(1000);
  HttpClient client(web.client_options(limits));

  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"site.example", "Invalid Invalid URL: relative URL without a base"},
      {"http://exa mple.com/", "Invalid Invalid URL: invalid domain character"},
      {"http://site.example:99999/", "Invalid Invalid URL: invalid port number"},
      {"ftp://site.example/", "Invalid Failed to fetch: unsupported address scheme \"ftp\""},
      // The url as passed, the icon from the normalised address.
      {"http://Site.Example",
       "Feed http://Site.Example | Site News | All of it | http://site.example/favicon.ico"},
      {"https://site.example/feed.json",
       "Feed https://site.example/feed.json | J | null | "
       "https://site.example/favicon.ico"},
      {"http://site.example/untitled-feed",
       "Feed http://site.example/untitled-feed | "
       "Untitled Feed | null | http://site.example/favicon.ico"},
      {"http://site.example/missing",
       "PageWithFeed http://site.example/missing | "
       "http://site.example/rss.xml | null | "
       "http://site.example/favicon.ico"},
      {"http://site.example/stall", "Invalid Failed to read response: the server sent nothing"},
  };
  for (const Case& c : cases) {
    const std::string got = show(discover_url(client, c.url));
    EXPECT_TRUE(got.starts_with(c.expected)) << c.url << "\n" << got;
  }

  // A page announced as XML that is no feed is answered from its own tags, with no probe.
  web.forget_requests();
  EXPECT_EQ(show(discover_url(client, "http://site.example/xhtml")),
            "PageOnly http://site.example/xhtml | X | http://site.example/favicon.ico");
  EXPECT_EQ(web.paths(), std::vector<std::string>{"/xhtml"});

  // A JSON Feed served as plain JSON is a page, and its origin is probed in order.
  web.forget_requests();
  EXPECT_EQ(show(discover_url(client, "http://site.example/json-as-json")),
            "PageOnly http://site.example/json-as-json | null | http://site.example/favicon.ico");
  EXPECT_EQ(web.paths(), (std::vector<std::string>{"/json-as-json", "/rss.xml", "/feed",
                                                   "/feed/rss", "/atom.xml", "/rss", "/feed.xml"}));
  for (const auto& request : web.requests()) {
    EXPECT_EQ(request.headers.find("User-Agent")->second, BROWSER_USER_AGENT);
  }
}

TEST(DiscoverUrl, ProbesTheOriginWithoutItsPortUntilAFeedAnswers) {
  FixtureWeb web({8080});
  web.serve("/page", "text/html", "<title>Home</title><link rel='icon' href='/i.png'>");
  web.serve("/feed", "text/html", "<html>not a feed</html>");         // 200, but a page
  web.serve("/feed/rss", "application/rss+xml", "<rss>broken", 200);  // begins well, no parse
  web.serve("/atom.xml", "application/atom+xml", "<feed xmlns='http://www.w3.org/2005/Atom'/>",
            500);                         // a feed, but 500
  web.serve("/rss", "text/plain", kRss);  // the one
  HttpClient client(web.client_options());

  EXPECT_EQ(show(discover_url(client, "http://site.example:8080/page")),
            "PageWithFeed http://site.example:8080/page | http://site.example/rss | Site News | "
            "http://site.example:8080/i.png");
  const auto seen = web.requests();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].host, "site.example:8080");
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i].host, "site.example");

  // A probed feed without a title gives none.
  web.serve("/rss.xml", "application/rss+xml", "<rss><channel/></rss>");
  EXPECT_EQ(show(discover_url(client, "http://site.example/page")),
            "PageWithFeed http://site.example/page | http://site.example/rss.xml | null | "
            "http://site.example/i.png");
}

}  // namespace
}  // namespace doroze
