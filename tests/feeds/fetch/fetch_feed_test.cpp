/*
 * Runs fetch_feed against the scripted answers of a FixtureWeb and compares the outcome with short
 * expected texts. A fetched feed is flattened into one string by dump, so a table row shows the
 * feed and its entries together. A failure is judged by the start of its message, which names the
 * step that failed: fetching, reading or parsing. The last test checks the text form of dates and
 * needs no server.
 */
#include "feeds/fetch/fetch_feed.hpp"

#include <gtest/gtest.h>

#include "feeds/fixtures/fixture_server.hpp"

namespace doroze {
namespace {

using testing::FixtureReply;
using testing::FixtureWeb;

// An absent optional is written as "-", so a missing value and an empty one stay apart in the
// comparison. An error becomes text as well, so a failed fetch shows up as a readable mismatch and
// the remaining cases still run.
std::string dump(const Result<ParsedFeed>& feed) {
  if (!feed) return "error: " + feed.error();
  std::string out = feed->title + " | " + feed->link.value_or("-") + "\n";
  for (const FeedEntry& e : feed->entries) {
    out += "  " + e.title + " | " + e.link.value_or("-") + " | " + e.author.value_or("-") + " | " +
           e.date.value_or("-") + "\n";
  }
  return out;
}

constexpr const char* kAtomHead = "<feed xmlns='http://www.w3.org/2005/Atom'>";

TEST(FetchFeed, TurnsEveryAnswerWithAFeedIntoItsFacts) {
  FixtureWeb web;
  const std::string atom = kAtomHead;
  // The status does not decide: a 500 whose body parses as a feed is a feed.
  web.serve("/error-with-feed", "application/rss+xml",
            "<rss><channel><title>Still a feed</title></channel></rss>", 500);
  web.serve("/no-title", "application/rss+xml", "<rss><channel></channel></rss>");
  web.serve("/empty-title", "application/rss+xml", "<rss><channel><title/></channel></rss>");
  // The feed's link is the alternate one although the self link comes first. In the entries a
  // related link is not taken, the first of two authors is, and the updated date serves where
  // there is no published one.
  web.serve("/atom", "application/atom+xml",
            atom + "<title>A</title><link rel='self' href='https://feeds.example/atom'/>" +
                "<link rel='alternate' href='https://feeds.example/'/>" +
                "<entry><title>Two authors</title><link rel='related' href='/r'/>" +
                "<author><name>First</name></author><author><name>Second</name></author>" +
                "<published>2024-03-05T08:30:00Z</published></entry>" +
                "<entry><title>Updated only</title><updated>2024-03-05T08:30:00.5Z</updated>" +
                "</entry><entry><updated>2024-03-05T08:30:00.000001Z</updated></entry>" +
                "<entry><title>Undated</title></entry></feed>");
  // The item's relative link must be resolved against the address the redirect led to: post/1
  // becomes /blog/post/1, where /moved as the base would give /post/1.
  web.redirect("/moved", "/blog/feed.rss", 301);
  web.serve("/blog/feed.rss", "text/xml",
            "<rss><channel><title>Moved</title><item><title>Rel</title><link>post/1</link>"
            "</item></channel></rss>");
  FixtureReply cp1252;
  cp1252.content_type = "application/xml";  // no charset: the document says it
  cp1252.body =
      "<?xml version='1.0' encoding='windows-1252'?><rss><channel><title>Caf\xE9</title>"
      "</channel></rss>";
  web.serve("/cp1252", cp1252);
  HttpClient client(web.client_options());

  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"http://feeds.example/error-with-feed", "Still a feed | -\n"},
      {"http://feeds.example/no-title", "Untitled Feed | -\n"},
      {"http://feeds.example/empty-title", " | -\n"},
      {"https://feeds.example/atom",
       "A | https://feeds.example/\n"
       "  Two authors | - | First | 2024-03-05T08:30:00+00:00\n"
       "  Updated only | - | - | 2024-03-05T08:30:00.500+00:00\n"
       "  Untitled | - | - | 2024-03-05T08:30:00.000001+00:00\n"
       "  Undated | - | - | -\n"},
      {"http://feeds.example/moved",
       "Moved | -\n  Rel | http://feeds.example/blog/post/1 | - | -\n"},
      {"http://feeds.example/cp1252", "Caf\xC3\xA9 | -\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dump(fetch_feed(client, c.url)), c.expected) << c.url;
}

TEST(FetchFeed, NamesTheStepThatFailed) {
  FixtureWeb web;
  // A 404 page is an answer too, so it gets as far as the parser and fails there.
  web.serve("/page", "text/html", "<html><head><title>Not found</title></head></html>", 404);
  web.serve("/empty", "application/rss+xml", "");
  // Expanded, lol3 would be 10 times 10 copies of "lol", a mere 300 characters: the refusal is for
  // declaring entities, whatever their size.
  web.serve("/laughs", "application/rss+xml",
            "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>"
            "<!ENTITY lol2 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>"
            "<!ENTITY lol3 '&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;'>]>"
            "<rss><channel><title>&lol3;</title></channel></rss>");
  web.serve("/xxe", "application/rss+xml",
            "<?xml version='1.0'?><!DOCTYPE rss [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
            "<rss><channel><title>&x;</title></channel></rss>");
  web.serve_huge("/gigabyte", std::uint64_t{1} << 30);
  web.serve_endless("/endless", "<item><title>again</title></item>");
  web.serve_stall("/stall", "<rss><channel><title>slow");
  web.serve_hang("/hang");
  web.redirect("/loop", "/loop");
  web.redirect("/to-file", "file:///etc/passwd");

  HttpLimits limits;
  // Short enough to keep the stall and hang cases quick.
  limits.stall_timeout = std::chrono::milliseconds(1000);
  limits.max_body_bytes = 4 << 20;
  HttpClient client(web.client_options(limits));
  struct Case {
    const char* url;
    const char* error;  // the start of it
  };
  // The hanging server sends nothing, so fetching fails; the stalling one has begun its answer, so
  // reading fails. For the closed port just the step is compared.
  const Case cases[] = {
      {"feeds.example/feed.xml", "Failed to fetch feed: invalid address: relative URL without"},
      {"http://feeds.example/page", "Failed to parse feed: not an RSS or Atom feed"},
      {"http://feeds.example/empty", "Failed to parse feed: the document is empty"},
      {"http://feeds.example/laughs",
       "Failed to parse feed: documents that declare entities are refused"},
      {"http://feeds.example/xxe",
       "Failed to parse feed: documents that declare entities are refused"},
      {"http://feeds.example/gigabyte",
       "Failed to read response: the answer is larger than 4194304 bytes"},
      {"http://feeds.example/endless",
       "Failed to read response: the answer is larger than 4194304 bytes"},
      {"http://feeds.example/stall", "Failed to read response: the server sent "},
      {"http://feeds.example/hang", "Failed to fetch feed: the server sent nothing for"},
      {"http://feeds.example/loop", "Failed to fetch feed: too many redirects"},
      {"http://feeds.example/to-file", "Failed to fetch feed: refused redirect to \"file:"},
      {"http://feeds.example:9/closed", "Failed to fetch feed: "},
  };
  for (const Case& c : cases) {
    const auto got = fetch_feed(client, c.url);
    ASSERT_FALSE(got.ok()) << c.url;
    EXPECT_TRUE(got.error().starts_with(c.error)) << c.url << ": " << got.error();
  }
}

// Fraction digits come in groups of three: half a second is written .500, a microsecond takes six
// digits and a nanosecond nine, and a whole second has no fraction.
TEST(FetchFeed, DateTextHasTheFewestFractionDigitsThatHoldIt) {
  struct Case {
    std::uint32_t nanos;
    const char* text;
  };
  const Case cases[] = {
      {0, "2024-03-05T08:30:00+00:00"},
      {500'000'000, "2024-03-05T08:30:00.500+00:00"},
      {1'000, "2024-03-05T08:30:00.000001+00:00"},
      {1, "2024-03-05T08:30:00.000000001+00:00"},
      {123'456'000, "2024-03-05T08:30:00.123456+00:00"},
  };
  // 19787 days after 1970-01-01, plus 30600 seconds for 08:30, gives 1709627400.
  const std::int64_t seconds = days_from_civil(2024, 3, 5) * 86400 + 8 * 3600 + 30 * 60;
  for (const Case& c : cases) EXPECT_EQ(feed_date_text({seconds, c.nanos}), c.text);
  // Times before 1970 must round down to the earlier day: second -1 is the last one of 1969.
  EXPECT_EQ(feed_date_text({-1, 0}), "1969-12-31T23:59:59+00:00");
}

}  // namespace
}  // namespace doroze
