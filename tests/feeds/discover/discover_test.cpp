#include "feeds/discover/discover.hpp"

#include <gtest/gtest.h>

#include "feeds/fixtures/fixture_server.hpp"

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
      // Only <link> elements count, wherever they stand: not an <a> or a script's text, but a
      // feed link written after the head.
      {"<head><link rel=\"stylesheet\" href=\"/style.css\"><link rel=\"icon\" href=\"/f.ico\">"
       "<script>var t = 'application/rss+xml';</script></head>"
       "<body><a type=\"application/rss+xml\" href=\"/a-feed\">RSS</a>"
       "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/late\"></body>",
       "PageWithFeed https://site.example/blog/post | https://site.example/late | null | "
       "https://site.example/f.ico"},
      {"<html><head><title>T</title></head><body><p>text</p></body></html>\n"
       "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"/after-html\">",
       "PageWithFeed https://site.example/blog/post | https://site.example/after-html | null | "
       "https://site.example/favicon.ico"},
      // A link of a feed type whose relation is something else announces no feed.
      {"<link rel=\"stylesheet\" type=\"application/rss+xml\" href=\"/x.css\">"
       "<link rel=\"self alternate\" type=\"application/atom+xml\" href=\"/y\">",
       "PageWithFeed https://site.example/blog/post | https://site.example/y | null | "
       "https://site.example/favicon.ico"},
      {"<link rel=\"stylesheet\" type=\"application/rss+xml\" href=\"/x.css\">",
       "PageOnly https://site.example/blog/post | null | https://site.example/favicon.ico"},
      // <base href> (itself relative to the page) for the feed and the icon.
      {"<base href=\"https://cdn.example/sub/\"><link rel=icon href=i.png>"
       "<link rel=alternate type=application/rss+xml href=feed.xml>",
       "PageWithFeed https://site.example/blog/post | https://cdn.example/sub/feed.xml | null | "
       "https://cdn.example/sub/i.png"},
      {"<base target=_blank><base href=\"/news/\"><base href=\"/ignored/\">"
       "<link rel=alternate type=application/atom+xml href=atom>",
       "PageWithFeed https://site.example/blog/post | https://site.example/news/atom | null | "
       "https://site.example/favicon.ico"},
      // The page's title: the head's, with its attributes; never an icon's own title.
      {"<head><title data-rh=\"true\">Real</title></head><body><svg><title>Menu</title></svg>",
       "PageOnly https://site.example/blog/post | Real | https://site.example/favicon.ico"},
      {"<body><svg><title>Menu</title></svg><title>Late</title></body>",
       "PageOnly https://site.example/blog/post | Late | https://site.example/favicon.ico"},
      {"<body><svg><title>Menu</title></svg></body>",
       "PageOnly https://site.example/blog/post | null | https://site.example/favicon.ico"},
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
  web.serve("/plain-json", "application/json", R"({"version":"1","title":"J"})");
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
      {"http://site.example/stall", "Invalid Failed to read response: the server sent "},
      // A JSON Feed served as JSON is a feed.
      {"http://site.example/json-as-json",
       "Feed http://site.example/json-as-json | J | null | http://site.example/favicon.ico"},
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

  // JSON that is no JSON Feed is a page, and its origin is probed in order.
  web.forget_requests();
  EXPECT_EQ(show(discover_url(client, "http://site.example/plain-json")),
            "PageOnly http://site.example/plain-json | null | http://site.example/favicon.ico");
  EXPECT_EQ(web.paths(), (std::vector<std::string>{"/plain-json", "/rss.xml", "/feed", "/feed/rss",
                                                   "/atom.xml", "/rss", "/feed.xml"}));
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

// What real pages and servers do: feeds served as web pages, feed links of the types JSON and
// XML (fetched to see whether a feed answers), after the head, against a <base href>.
TEST(DiscoverUrl, FindsTheFeedsRealPagesAnnounce) {
  FixtureWeb web;
  const std::string json_feed = R"({"version":"https://jsonfeed.org/version/1.1","title":"J"})";
  web.serve("/commented", "text/html", "<!-- generated by a template -->\n" + std::string(kRss));
  web.serve("/spaced", "text/html; charset=utf-8",
            "\n\n  <?xml version='1.0'?>\n<?xml-stylesheet href='s.xsl'?><!-- c -->"
            "<feed xmlns='http://www.w3.org/2005/Atom'><title>Atom</title></feed>");
  web.serve("/rdf", "text/html",
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
            "xmlns='http://purl.org/rss/1.0/'><channel><title>R</title></channel></rdf:RDF>");
  web.serve("/html-comment", "text/html", "<!-- a page --><html><title>Page</title></html>");
  web.serve("/feed.json", "application/json", json_feed);
  web.serve("/api.json", "application/json", R"({"items":[]})");
  web.serve("/feed.xml", "text/xml", kRss);
  web.serve("/page.xml", "text/xml", "<html><title>x</title></html>");
  web.serve("/json-link", "text/html",
            "<title>J</title><link rel='alternate' type='application/json' href='/feed.json'>");
  web.serve("/mixed-links", "text/html",
            "<link rel='alternate' type='application/json' href='/api.json'>"
            "<link rel='alternate' type='text/xml' title='The XML' href='feed.xml'>");
  web.serve("/xml-page-link", "text/html",
            "<title>P</title><link rel='alternate' type='text/xml' href='/page.xml'>");
  web.serve("/late-link", "text/html",
            "<html><head><title>L</title></head><body>"
            "<link rel='alternate' type='application/rss+xml' href='feed.xml'></body></html>");
  web.serve("/based/page", "text/html",
            "<base href='/elsewhere/'><link rel='alternate' type='text/xml' href='feed.xml'>");
  web.serve("/elsewhere/feed.xml", "application/xml", kRss);
  HttpClient client(web.client_options());

  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"http://site.example/commented",
       "Feed http://site.example/commented | Site News | All of it | "
       "http://site.example/favicon.ico"},
      {"http://site.example/spaced",
       "Feed http://site.example/spaced | Atom | null | http://site.example/favicon.ico"},
      {"http://site.example/rdf",
       "Feed http://site.example/rdf | R | null | http://site.example/favicon.ico"},
      {"http://site.example/json-link",
       "PageWithFeed http://site.example/json-link | http://site.example/feed.json | J | "
       "http://site.example/favicon.ico"},
      {"http://site.example/mixed-links",
       "PageWithFeed http://site.example/mixed-links | http://site.example/feed.xml | The XML | "
       "http://site.example/favicon.ico"},
      {"http://site.example/late-link",
       "PageWithFeed http://site.example/late-link | http://site.example/feed.xml | null | "
       "http://site.example/favicon.ico"},
      {"http://site.example/based/page",
       "PageWithFeed http://site.example/based/page | http://site.example/elsewhere/feed.xml | "
       "Site News | http://site.example/favicon.ico"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(discover_url(client, c.url)), c.expected) << c.url;
  }

  // A page that starts with a comment is still a page (its origin's /feed.xml is found by
  // probing); an XML link to a page is no feed, and the origin is probed after it.
  EXPECT_EQ(show(discover_url(client, "http://site.example/html-comment")),
            "PageWithFeed http://site.example/html-comment | http://site.example/feed.xml | "
            "Site News | http://site.example/favicon.ico");
  web.forget_requests();
  EXPECT_EQ(show(discover_url(client, "http://site.example/xml-page-link")),
            "PageWithFeed http://site.example/xml-page-link | http://site.example/feed.xml | "
            "Site News | http://site.example/favicon.ico");
  EXPECT_EQ(web.paths(),
            (std::vector<std::string>{"/xml-page-link", "/page.xml", "/rss.xml", "/feed",
                                      "/feed/rss", "/atom.xml", "/rss", "/feed.xml"}));

  // A page of many links that may lead to a feed makes discovery fetch three of them, no more.
  std::string many;
  for (int i = 0; i < 500; ++i) {
    many +=
        "<link rel='alternate' type='application/json' href='/api.json?" + std::to_string(i) + "'>";
  }
  web.serve("/many", "text/html", many);
  web.forget_requests();
  discover_url(client, "http://site.example/many");
  EXPECT_EQ(web.targets().size(), 1u + 3u + 6u);
}

}  // namespace
}  // namespace doroze
