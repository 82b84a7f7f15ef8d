#include <gtest/gtest.h>

#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/parse/feed_document.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

std::string fixture(std::string_view name) {
  auto bytes = read_regular_file(std::filesystem::path(DOROZE_SOURCE_DIR) / "tests/feeds/parse" /
                                 "fixtures" / name);
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? *bytes : std::string();
}

// One line per fact, so a difference shows where it is.
std::string dump(const ParsedFeed& feed) {
  std::string out = "feed: " + feed.title + " | " + feed.link.value_or("-") + "\n";
  for (const FeedEntry& e : feed.entries) {
    out += "  " + e.title + " | " + e.link.value_or("-") + " | " + e.author.value_or("-") + " | " +
           e.date.value_or("-") + "\n";
  }
  return out;
}

std::string parse_and_dump(std::string_view bytes, const char* base = nullptr) {
  std::optional<Url> base_url;
  if (base != nullptr) base_url = *Url::parse(base);
  auto document = parse_feed(bytes, base_url ? &*base_url : nullptr);
  if (!document) return "error: " + document.error();
  return dump(reduce_feed(std::move(*document)));
}

TEST(FeedParser, ReadsRealWorldShapesOfEveryFormat) {
  struct Case {
    const char* file;
    FeedDocument::Format format;
    const char* description;
    const char* expected;
  };
  const Case cases[] = {
      // RSS 2.0 podcast: iTunes author, a guid that is no link, a permanent guid as the link,
      // the channel's own <link> before its atom:link, nested <title>s ignored.
      {"podcast.rss", FeedDocument::Format::Rss, "Stories from the <b>late</b> hours.",
       "feed: Night Shift Radio | https://podcast.example/\n"
       "  Episode 42: The Lighthouse | https://podcast.example/episodes/42 | Ana Keeper | "
       "2024-03-05T10:00:00+00:00\n"
       "  Episode 41: Trailer | https://podcast.example/episodes/41 | - | "
       "2024-03-04T14:30:00+00:00\n"},
      // Atom: xhtml and html text constructs, xml:base, the alternate link after the self link,
      // the feed's author for an entry without one, fractions of a second, an update time alone,
      // an entry whose only link is a related one.
      {"xhtml.atom", FeedDocument::Format::Atom, "Notes on typography",
       "feed: The Ampersand Blog | https://blog.example/\n"
       "  Kerning & tracking | https://blog.example/posts/kerning | Grace Setter | "
       "2024-03-05T07:30:00.500+00:00\n"
       "  Ligatures | - | Ada Punch | 2024-03-01T00:00:00.000001+00:00\n"},
      // RSS 1.0: items beside the channel, Dublin Core creator and dates (a date alone too).
      {"news.rdf", FeedDocument::Format::Rdf, "News, but later.",
       "feed: Slow News | https://news.example/\n"
       "  Rivers rise slowly | https://news.example/a | R. Reporter | 2024-03-05T10:00:00+00:00\n"
       "  Snail wins race | https://news.example/b | - | 2024-03-04T00:00:00+00:00\n"},
      // JSON Feed 1.1: authors arrays, the feed's authors for an item without any.
      {"feed.json", FeedDocument::Format::JsonFeed, "Recipes, one per line of JSON.",
       "feed: JSON Kitchen | https://kitchen.example/\n"
       "  Bread | https://kitchen.example/bread | Baker Jo | 2024-03-05T18:00:00+00:00\n"
       "  Untitled | - | Chef Ode | 2024-03-06T07:00:00+00:00\n"},
      // Declared windows-1252, with its curly quotes, dash and euro sign.
      {"windows-1252.rss", FeedDocument::Format::Rss, nullptr,
       "feed: Caf\xC3\xA9 \xE2\x80\x9CQuotes\xE2\x80\x9D | http://cafe.example/\n"
       "  Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e \xE2\x80\x93 20\xE2\x82\xAC | "
       "http://cafe.example/creme | Ren\xC3\xA9"
       "e | 2024-03-03T17:00:00+00:00\n"},
  };
  for (const Case& c : cases) {
    const std::string bytes = fixture(c.file);
    auto document = parse_feed(bytes);
    ASSERT_TRUE(document.ok()) << c.file << ": " << document.error();
    EXPECT_EQ(document->format, c.format) << c.file;
    EXPECT_EQ(document->description.value_or("(none)"), c.description ? c.description : "(none)")
        << c.file;
    EXPECT_EQ(parse_and_dump(bytes), c.expected) << c.file;
  }
}

TEST(FeedParser, KeepsEveryLinkWithItsRelationInOrder) {
  auto atom = parse_feed(fixture("xhtml.atom"));
  ASSERT_TRUE(atom.ok());
  ASSERT_EQ(atom->links.size(), 2u);
  EXPECT_EQ(atom->links[1].href, "https://blog.example/");
  EXPECT_EQ(atom->links[1].rel, "alternate");
  ASSERT_EQ(atom->entries[0].links.size(), 2u);
  EXPECT_EQ(atom->entries[0].links[1].href, "https://blog.example/posts/kerning#comments");
  EXPECT_EQ(atom->entries[1].authors, (std::vector<std::string>{"Ada Punch", "Bo Type"}));

  auto podcast = parse_feed(fixture("podcast.rss"));
  ASSERT_TRUE(podcast.ok());
  ASSERT_EQ(podcast->links.size(), 2u);
  EXPECT_EQ(podcast->links[1].href, "https://podcast.example/feed.xml");
  EXPECT_EQ(podcast->links[1].rel, "self");
}

TEST(FeedParser, MapsTheSmallShapesOfEachFormat) {
  const char* base = "https://site.example/blog/feed.xml";
  struct Case {
    const char* document;
    const char* expected;
  };
  const Case cases[] = {
      // No title at all, an empty title, no link, no entries.
      {"<rss><channel></channel></rss>", "feed: Untitled Feed | -\n"},
      {"<rss><channel><title></title><link>  </link></channel></rss>", "feed:  | -\n"},
      {"<feed xmlns='http://www.w3.org/2005/Atom'><title> Spaced </title></feed>",
       "feed: Spaced | -\n"},
      // Relative links resolve against the document's address; RSS 0.91 items.
      {"<rss version='0.91'><channel><title>T</title><link>/home</link>"
       "<item><title>I</title><link>posts/1</link><author>a@b.example (Ann)</author></item>"
       "</channel></rss>",
       "feed: T | https://site.example/home\n"
       "  I | https://site.example/blog/posts/1 | Ann | -\n"},
      // An item without title, link or date; a non-permanent guid; an unparseable date.
      {"<rss><channel><item><guid isPermaLink='false'>https://x.example/1</guid>"
       "<pubDate>someday</pubDate></item></channel></rss>",
       "feed: Untitled Feed | -\n  Untitled | - | - | -\n"},
      // The link without a relation, after an enclosure; publication wins over update.
      {"<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>E</title>"
       "<link rel='enclosure' href='https://cdn.example/a.mp3'/><link href='https://x.example/e'/>"
       "<updated>2024-01-02T00:00:00Z</updated><published>2024-01-01T00:00:00Z</published>"
       "</entry></feed>",
       "feed: Untitled Feed | -\n"
       "  E | https://x.example/e | - | 2024-01-01T00:00:00+00:00\n"},
      // An escaped "&" in an attribute is an "&".
      {"<feed xmlns='http://www.w3.org/2005/Atom'><entry><title>Q</title>"
       "<link href='https://x.example/?a=1&amp;b=2&#38;c=&amp;#38;'/></entry></feed>",
       "feed: Untitled Feed | -\n  Q | https://x.example/?a=1&b=2&c=&#38; | - | -\n"},
      // Atom 0.3.
      {"<feed xmlns='http://purl.org/atom/ns#' version='0.3'><title>Old</title>"
       "<link rel='alternate' href='https://old.example/'/><entry><title>X</title>"
       "<issued>2004-05-06T07:08:09Z</issued><author><name>Z</name></author></entry></feed>",
       "feed: Old | https://old.example/\n  X | - | Z | 2004-05-06T07:08:09+00:00\n"},
      // RSS 0.91 with its public DTD: nothing is loaded, the document is read.
      {"<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
       "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">"
       "<rss version='0.91'><channel><title>Netscape &amp; co</title></channel></rss>",
       "feed: Netscape & co | -\n"},
      // HTML character names, undeclared, in text.
      {"<feed xmlns='http://www.w3.org/2005/Atom'><title>caf&eacute;&nbsp;&mdash;&amp;</title>"
       "</feed>",
       "feed: caf\xC3\xA9\xC2\xA0\xE2\x80\x94& | -\n"},
      // What strict XML refuses and readers show: an entity no one declared stays text; a byte
      // that is no UTF-8 in a document declared UTF-8 is U+FFFD; a root without its namespace is
      // known by its name.
      {"<rss><channel><title>caf&notacharacter; &amp; Q&A</title></channel></rss>",
       "feed: caf&notacharacter; & Q&A | -\n"},
      {"<rss><channel><title>T</title><item><title>Q&A</title>"
       "<link>/caf&eacute;?a=1&b=2</link></item></channel></rss>",
       "feed: T | -\n  Q&A | https://site.example/caf%C3%A9?a=1&b=2 | - | -\n"},
      {"<feed xmlns='http://www.w3.org/2005/Atom'><title>A&B</title><entry><title>E</title>"
       "<link href='/caf&eacute;?a=1&b=2'/></entry></feed>",
       "feed: A&B | -\n  E | https://site.example/caf%C3%A9?a=1&b=2 | - | -\n"},
      {"<?xml version='1.0' encoding='utf-8'?><rss><channel><title>bad \xFF byte</title>"
       "</channel></rss>",
       "feed: bad \xEF\xBF\xBD byte | -\n"},
      // Undeclared bytes that are no UTF-8 are Windows-1252.
      {"<rss><channel><title>caf\xE9 \x93q\x94</title></channel></rss>",
       "feed: caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D | -\n"},
      {"<feed><title>no namespace</title><entry><title>E</title><link href='/e'/></entry></feed>",
       "feed: no namespace | -\n  E | https://site.example/e | - | -\n"},
      // JSON Feed 1.0 "author", numbers and nulls where texts are expected.
      {"{\"version\":\"https://jsonfeed.org/version/1\",\"title\":null,\"author\":{\"name\":\"A\"},"
       "\"items\":[{\"id\":1,\"title\":5,\"url\":\"p/1\"}]}",
       "feed: Untitled Feed | -\n  Untitled | https://site.example/blog/p/1 | A | -\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_and_dump(c.document, base), c.expected) << c.document;
}

// The recovering reading of a document whose declaration it cannot read takes its bytes as
// they come: whatever they are, the texts it gives are UTF-8.
TEST(FeedParser, ARecoveredReadingGivesUtf8Texts) {
  auto document = parse_feed(
      "<?xml vers\xE9on=\"1.0\" encoding=\"windows-1252\"?><rss><channel><title>"
      "Cr\xE8me br\xFBl\xE9\x65 \x96 20\x80</title><item><title>Cr\xE8me</title>"
      "<link>http://cafe.example/cr\xE8me</link></item></channel></rss>");
  ASSERT_TRUE(document.ok()) << document.error();
  ASSERT_TRUE(document->title);
  EXPECT_TRUE(is_valid_utf8(*document->title)) << *document->title;
  ASSERT_EQ(document->entries.size(), 1u);
  EXPECT_TRUE(is_valid_utf8(*document->entries[0].title));
  EXPECT_TRUE(is_valid_utf8(document->entries[0].links.at(0).href));
}

TEST(FeedParser, RefusesHostileAndBrokenDocumentsWithAClearError) {
  std::string deep_xml = "<rss><channel>";
  for (int i = 0; i < 1'000'000; ++i) deep_xml += "<a>";
  std::string deep_json = "{\"version\":\"https://jsonfeed.org/version/1.1\",\"items\":";
  deep_json += std::string(1'000'000, '[');

  struct Case {
    std::string document;
    const char* error;  // a part of it
  };
  const Case cases[] = {
      {"<?xml version='1.0'?><!DOCTYPE rss [<!ENTITY a 'lol'><!ENTITY b '&a;&a;&a;&a;&a;'>"
       "<!ENTITY c '&b;&b;&b;&b;&b;'>]><rss><channel><title>&c;</title></channel></rss>",
       "documents that declare entities are refused"},
      {"<?xml version='1.0'?><!DOCTYPE rss [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
       "<rss><channel><title>&x;</title></channel></rss>",
       "documents that declare entities are refused"},
      {"<!DOCTYPE rss [<!ENTITY % p SYSTEM 'http://evil.example/p.dtd'> %p;]><rss/>",
       "documents that declare entities are refused"},
      {"<!DOCTYPE rss [<!ENTITY u SYSTEM 'x' NDATA gif>]><rss/>",
       "documents that declare entities are refused"},
      {"<rss><channel><link href='/caf&eacute;'/></channel></rss>", "XML error at line 1"},
      {"<!DOCTYPE html><html><head><title>Not found</title></head><body></body></html>",
       "not an RSS or Atom feed (the root element is <html>)"},
      {"", "the document is empty"},
      {" \n\t ", "the document is empty"},
      {"<rss><channel><title>cut", "XML error"},  // recovered, but no feed comes out of it
      {deep_xml, "XML error"},
      {"{\"title\":\"no version\"}", "not a JSON Feed"},
      {"{\"version\":\"https://jsonfeed.org/version/1.1\",", "JSON error"},
      {deep_json, "JSON nested too deeply"},
  };
  for (const Case& c : cases) {
    auto document = parse_feed(c.document);
    const std::string shown = c.document.substr(0, 80);
    ASSERT_FALSE(document.ok()) << shown;
    EXPECT_NE(document.error().find(c.error), std::string::npos)
        << shown << ": " << document.error();
  }
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// What a feed may build has a budget: past its entries or bytes the first entries are kept and
// the document says why; a JSON Feed whose tree would need more than its budget is refused.
// The bodies are small and the budgets test-sized; a real feed of millions of empty items meets
// the same rules at the default budgets.
TEST(FeedParser, KeepsTheFirstEntriesWithinItsBudget) {
  const std::string json_head = R"({"version":"https://jsonfeed.org/version/1.1","items":[)";
  const std::string title_2k = "<title>" + std::string(2000, 't') + "</title>";
  struct Case {
    std::string name;
    std::string document;
    FeedReadingLimits limits;
    std::size_t entries;  // kept
    const char* said;     // a part of the reason or of the error; empty when nothing was cut
    bool refused = false;
  };
  const Case cases[] = {
      {"RSS of many empty items",
       "<rss><channel>" + repeat("<item/>", 1000) + "</channel></rss>",
       {3, 1 << 20, 1 << 20},
       3,
       "the feed lists more than 3 entries; the first 3 are kept"},
      {"Atom of many empty entries",
       "<feed xmlns='http://www.w3.org/2005/Atom'>" + repeat("<entry/>", 1000) + "</feed>",
       {5, 1 << 20, 1 << 20},
       5,
       "more than 5 entries"},
      {"RDF items",
       "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
       "xmlns='http://purl.org/rss/1.0/'>" +
           repeat("<item><title>x</title></item>", 100) + "</rdf:RDF>",
       {7, 1 << 20, 1 << 20},
       7,
       "more than 7 entries"},
      {"items past the bytes",
       "<rss><channel>" + repeat("<item>" + title_2k + "</item>", 50) + "</channel></rss>",
       {1000, 4000, 1 << 20},
       3,
       "the feed's entries need more than 4000 bytes; the first 3"},
      {"a cut feed is not judged by its end",
       "<rss><channel>" + repeat("<item/>", 10) + "<bad",
       {4, 1 << 20, 1 << 20},
       4,
       "more than 4 entries"},
      {"JSON Feed of many empty items",
       json_head + repeat("{},", 999) + "{}]}",
       {3, 1 << 20, 1 << 20},
       3,
       "more than 3 entries"},
      {"JSON Feed whose tree is past its budget",
       json_head + repeat("{},", 99'999) + "{}]}",
       {1'000'000, 1 << 20, 256 << 10},
       0,
       "the feed is too large to read: the document needs more than 262144 bytes",
       true},
      {"JSON Feed of long texts",
       json_head + repeat(R"({"title":")" + std::string(9000, 'x') + R"("},)", 40) + "{}]}",
       {1000, 1 << 20, 200 << 10},
       0,
       "the feed is too large to read",
       true},
      {"within every budget",
       "<rss><channel>" + repeat("<item/>", 3) + "</channel></rss>",
       {3, 1 << 20, 1 << 20},
       3,
       ""},
  };
  for (const Case& c : cases) {
    auto document = parse_feed(c.document, nullptr, std::nullopt, c.limits);
    if (c.refused) {
      ASSERT_FALSE(document.ok()) << c.name;
      EXPECT_NE(document.error().find(c.said), std::string::npos)
          << c.name << ": " << document.error();
      continue;
    }
    ASSERT_TRUE(document.ok()) << c.name << ": " << document.error();
    EXPECT_EQ(document->entries.size(), c.entries) << c.name;
    if (*c.said == '\0') {
      EXPECT_FALSE(document->cut_short) << c.name;
    } else {
      ASSERT_TRUE(document->cut_short) << c.name;
      EXPECT_NE(document->cut_short->find(c.said), std::string::npos)
          << c.name << ": " << *document->cut_short;
    }
  }
}

// Texts from a feed have a length: titles, authors and names are cut on a character boundary,
// descriptions too; a link too long to be one is left out, and an entry keeps a few links and
// authors only.
TEST(FeedParser, CutsTheTextsItKeeps) {
  const std::string long_title = repeat("\xC3\xA9", 30'000);  // 60,000 bytes of "é"
  const std::string long_link = "https://x.example/" + std::string(20'000, 'a');
  const std::string document =
      "<feed xmlns='http://www.w3.org/2005/Atom'><title>" + long_title + "</title><subtitle>" +
      std::string(50'000, 'd') + "</subtitle><entry><title>" + long_title + "</title>" +
      "<link href='" + long_link + "'/>" + repeat("<link href='https://x.example/l'/>", 40) +
      repeat("<author><name>" + std::string(3000, 'n') + "</name></author>", 10) +
      "</entry></feed>";
  auto parsed = parse_feed(document);
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  ASSERT_TRUE(parsed->title);
  EXPECT_EQ(parsed->title->size(), 1024u);  // 512 whole characters
  EXPECT_TRUE(long_title.starts_with(*parsed->title));
  EXPECT_EQ(parsed->description->size(), kMaxDescriptionBytes);
  ASSERT_EQ(parsed->entries.size(), 1u);
  const FeedDocumentEntry& entry = parsed->entries[0];
  EXPECT_EQ(entry.title->size(), 1024u);
  EXPECT_EQ(entry.links.size(), 16u);
  EXPECT_EQ(entry.links[0].href, "https://x.example/l");  // the long one is left out
  ASSERT_EQ(entry.authors.size(), 4u);
  EXPECT_EQ(entry.authors[0].size(), kMaxNameBytes);

  // A title of three-byte characters is cut before the character the limit falls in.
  auto cut = parse_feed("<rss><channel><title>" + repeat("\xE2\x82\xAC", 400) +
                        "</title></channel></rss>");
  ASSERT_TRUE(cut.ok());
  EXPECT_EQ(cut->title->size(), 1023u);
}

// The link an entry keeps is its first web address (http or https) in its normalised form;
// another scheme never becomes an article's source.
TEST(FeedParser, KeepsEntryLinksNormalisedAndOnTheWebOnly) {
  struct Case {
    const char* links;  // the entry's <link> elements
    const char* kept;
  };
  const Case cases[] = {
      {"<link href='HTTP://Example.COM:80/a/../b?q=1 2'/>", "http://example.com/b?q=1%202"},
      {"<link href='https://caf\xC3\xA9.example/'/><link href='https://b.example/'/>",
       "https://xn--caf-dma.example/"},
      {"<link href='javascript:alert(1)//youtube.com/watch?v=abc'/>", "-"},
      {"<link href='javascript:alert(1)'/><link href='data:text/html,x'/>"
       "<link href='https://ok.example/post'/>",
       "https://ok.example/post"},
      {"<link href='mailto:a@b.example'/>", "-"},
  };
  for (const Case& c : cases) {
    const std::string document = std::string("<feed xmlns='http://www.w3.org/2005/Atom'><entry>") +
                                 c.links + "</entry></feed>";
    auto parsed = parse_feed(document);
    ASSERT_TRUE(parsed.ok()) << c.links;
    const ParsedFeed feed = reduce_feed(std::move(*parsed));
    ASSERT_EQ(feed.entries.size(), 1u);
    EXPECT_EQ(feed.entries[0].link.value_or("-"), c.kept) << c.links;
  }
}

// An entry's page is its alternate link or its link without a relation, wherever it stands among
// the others; the feed's site is its alternate link, never its own address.
TEST(FeedParser, TakesThePageLinkByItsRelation) {
  const char* base = "https://site.example/feed";
  const std::string atom = "<feed xmlns='http://www.w3.org/2005/Atom'>";
  const std::string rss = "<rss xmlns:atom='http://www.w3.org/2005/Atom'><channel>";
  struct Case {
    std::string document;
    const char* expected;
  };
  const Case cases[] = {
      // A blog's entry: comments feed, editing address, self and comments page before its page.
      {atom +
           "<link rel='self' href='/feed'/><link rel='alternate' href='/'/><entry><title>B</title>"
           "<link rel='replies' type='application/atom+xml' href='/comments/1'/>"
           "<link rel='replies' type='text/html' href='/1#comments'/>"
           "<link rel='edit' href='/edit/1'/><link rel='self' href='/entries/1'/>"
           "<link rel='alternate' type='text/html' href='/1.html'/></entry></feed>",
       "feed: Untitled Feed | https://site.example/\n  B | https://site.example/1.html | - | -\n"},
      // Only relations that name no page: no link (and a feed with only its self link: no site).
      {atom + "<link rel='self' href='/feed'/><entry><title>N</title>"
              "<link rel='enclosure' href='/a.mp3'/><link rel='via' href='https://v.example/'/>"
              "<link rel='related' href='https://r.example/'/></entry></feed>",
       "feed: Untitled Feed | -\n  N | - | - | -\n"},
      // Relations in any case, and alternate as its IANA address.
      {atom + "<entry><title>C</title><link rel='EDIT' href='/e'/>"
              "<link rel='http://www.iana.org/assignments/relation/alternate' href='/c'/>"
              "</entry><entry><title>D</title><link rel=' Alternate ' href='/d'/></entry></feed>",
       "feed: Untitled Feed | -\n  C | https://site.example/c | - | -\n"
       "  D | https://site.example/d | - | -\n"},
      // RSS: the item's <link> over its atom:links; an atom:link when it has no <link>; the
      // channel's <link> over its atom:link self, in either order.
      {rss + "<atom:link rel='self' href='/feed'/><link>https://site.example/home</link>"
             "<item><title>R</title><atom:link rel='replies' href='/c'/><link>/r</link></item>"
             "<item><title>S</title><atom:link rel='enclosure' href='/s.mp3'/>"
             "<atom:link href='/s'/></item></channel></rss>",
       "feed: Untitled Feed | https://site.example/home\n  R | https://site.example/r | - | -\n"
       "  S | https://site.example/s | - | -\n"},
      // A permanent guid stands in for the page when the item links only its media.
      {rss + "<item><title>P</title><atom:link rel='enclosure' href='/p.mp3'/>"
             "<guid>https://site.example/p</guid></item></channel></rss>",
       "feed: Untitled Feed | -\n  P | https://site.example/p | - | -\n"},
      // An entry full of other links keeps its page.
      {atom + "<entry><title>F</title>" +
           [] {
             std::string links;
             for (int i = 0; i < 40; ++i)
               links += "<link rel='enclosure' href='/m" + std::to_string(i) + "'/>";
             return links;
           }() +
           "<link href='/f'/></entry></feed>",
       "feed: Untitled Feed | -\n  F | https://site.example/f | - | -\n"},
      // JSON Feed: url, then external_url; the home page, never the feed's own address.
      {R"({"version":"https://jsonfeed.org/version/1.1","feed_url":"/feed.json",)"
       R"("home_page_url":"/","items":[{"title":"U","url":"/u","external_url":"https://e.example/"},)"
       R"({"title":"X","external_url":"https://e.example/x"}]})",
       "feed: Untitled Feed | https://site.example/\n  U | https://site.example/u | - | -\n"
       "  X | https://e.example/x | - | -\n"},
      {R"({"version":"https://jsonfeed.org/version/1","feed_url":"/feed.json","items":[]})",
       "feed: Untitled Feed | -\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_and_dump(c.document, base), c.expected) << c.document;
  }
}

// An author written with child elements is known by its name, not all its texts run together;
// the name of "address (Name)" is the name.
TEST(FeedParser, NamesAuthorsAsPeopleWriteThem) {
  const std::string rss =
      "<rss xmlns:dc='http://purl.org/dc/elements/1.1/' "
      "xmlns:atom='http://www.w3.org/2005/Atom'><channel><item>";
  const std::string atom = "<feed xmlns='http://www.w3.org/2005/Atom'><entry>";
  struct Case {
    std::string document;
    const char* author;
  };
  const Case cases[] = {
      {rss + "<author><name>Jane "
             "Doe</name><email>jane@x.example</email></author></item></channel></rss>",
       "Jane Doe"},
      {rss + "<author>\n  <email>jane@x.example</email>\n  <name> Jane  Doe </name>\n</author>"
             "</item></channel></rss>",
       "Jane Doe"},
      {rss + "<author>jane@x.example (Jane Doe)</author></item></channel></rss>", "Jane Doe"},
      {rss + "<author><email>jane@x.example</email></author></item></channel></rss>",
       "jane@x.example"},
      {rss + "<dc:creator><![CDATA[Sam Smith]]></dc:creator></item></channel></rss>", "Sam Smith"},
      {rss + "<atom:author><atom:name>Ann</atom:name><atom:uri>https://a.example/</atom:uri>"
             "</atom:author></item></channel></rss>",
       "Ann"},
      {atom + "<author><name>Bo</name><email>bo@x.example</email><uri>https://b.example/</uri>"
              "</author></entry></feed>",
       "Bo"},
      {atom + "<author>  Cy Written Plainly </author></entry></feed>", "Cy Written Plainly"},
      {atom + "<author><email>only@x.example</email></author></entry></feed>", "only@x.example"},
      {atom + "<author><name></name></author><author><name>Second</name></author></entry></feed>",
       "Second"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_feed(c.document);
    ASSERT_TRUE(parsed.ok()) << c.document << ": " << parsed.error();
    ASSERT_EQ(parsed->entries.size(), 1u) << c.document;
    const auto& authors = parsed->entries[0].authors;
    EXPECT_EQ(authors.empty() ? "-" : authors[0], c.author) << c.document;
  }
}

// Titles as readers show them: white space collapsed, character references that RSS titles carry
// as text decoded, extension namespaces known however a feed spells them.
TEST(FeedParser, ReadsTitlesAndExtensionsAsReadersShowThem) {
  struct Case {
    const char* document;
    const char* expected;
  };
  const Case cases[] = {
      {"<rss><channel><title>Two\n   lines\t here </title><item><title>Geek:  Siri,\r\n Toon"
       "</title></item></channel></rss>",
       "feed: Two lines here | -\n  Geek: Siri, Toon | - | - | -\n"},
      {"<rss><channel><item><title><![CDATA[Flat &#x0024;3449 &amp; more]]></title></item>"
       "<item><title>Price &amp;#36;5</title></item><item><title>A&amp;B; C</title></item>"
       "</channel></rss>",
       "feed: Untitled Feed | -\n  Flat $3449 & more | - | - | -\n  Price $5 | - | - | -\n"
       "  A&B; C | - | - | -\n"},
      {"<rss xmlns:dc='http://purl.org/dc/elements/1.1' "
       "xmlns:itunes='http://www.itunes.com/DTDs/Podcast-1.0.dtd'><channel><item><title>D</title>"
       "<dc:creator>Taverncast: www.taverncast.com</dc:creator><author>Tavern</author>"
       "<dc:date>2024-01-02T03:04:05Z</dc:date></item><item><title>I</title>"
       "<itunes:author>Pod  Person</itunes:author></item></channel></rss>",
       "feed: Untitled Feed | -\n  D | - | Taverncast: www.taverncast.com | "
       "2024-01-02T03:04:05+00:00\n  I | - | Pod Person | -\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_and_dump(c.document), c.expected) << c.document;
}

// Every entry carries the feed's own name for it, whatever the format, so that two entries that
// share a link stay two entries.
TEST(FeedParser, GivesEveryEntryTheIdItsFeedNamesItBy) {
  struct Case {
    const char* document;
    std::vector<std::optional<std::string>> ids;
  };
  const Case cases[] = {
      {"<rss><channel><item><guid isPermaLink='false'> ep-1 </guid><link>https://s.example/</link>"
       "</item><item><guid>https://s.example/2</guid></item><item><title>none</title></item>"
       "<item><guid>  </guid></item></channel></rss>",
       {"ep-1", "https://s.example/2", std::nullopt, std::nullopt}},
      {"<feed xmlns='http://www.w3.org/2005/Atom'><id>urn:feed</id><entry>"
       "<id>tag:blog.example,2024:1</id><source><id>urn:other</id></source></entry>"
       "<entry><title>no id</title></entry></feed>",
       {"tag:blog.example,2024:1", std::nullopt}},
      {"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
       "xmlns='http://purl.org/rss/1.0/'><channel rdf:about='https://s.example/'/>"
       "<item rdf:about='https://s.example/a'><title>A</title></item><item/></rdf:RDF>",
       {"https://s.example/a", std::nullopt}},
      {"{\"version\":\"https://jsonfeed.org/version/1.1\",\"items\":[{\"id\":\"x-1\"},"
       "{\"id\":7},{\"id\":\"\"},{\"id\":null},{}]}",
       {"x-1", "7", std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_feed(c.document);
    ASSERT_TRUE(parsed.ok()) << c.document << ": " << parsed.error();
    std::vector<std::optional<std::string>> ids;
    for (const FeedDocumentEntry& entry : parsed->entries) ids.push_back(entry.id);
    EXPECT_EQ(ids, c.ids) << c.document;
    const ParsedFeed feed = reduce_feed(std::move(*parsed));
    ASSERT_EQ(feed.entries.size(), c.ids.size());
    for (std::size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(feed.entries[i].id, c.ids[i]);
  }
}

// An id the feed gives to entries that differ names none of them; each is known by the id with
// its link and title. An entry listed twice as it is stays one, and other ids are as written.
TEST(FeedParser, TellsApartEntriesThatShareAnId) {
  auto parsed = parse_feed(
      "<rss><channel>"
      "<item><title>Strings</title><link>https://s.example/</link><guid>ep-2</guid></item>"
      "<item><title>Borg</title><link>https://s.example/</link><guid>ep-2</guid></item>"
      "<item><title>Borg</title><link>https://s.example/</link><guid>ep-2</guid></item>"
      "<item><title>Again</title><link>https://s.example/</link><guid>ep-1</guid></item>"
      "<item><title>Again</title><link>https://s.example/</link><guid>ep-1</guid></item>"
      "<item><title>Moved</title><link>https://s.example/b</link><guid>ep-0</guid></item>"
      "<item><title>Moved</title><link>https://s.example/c</link><guid>ep-0</guid></item>"
      "<item><title>None</title></item></channel></rss>");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  std::vector<std::optional<std::string>> ids;
  for (FeedEntry& entry : reduce_feed(std::move(*parsed)).entries) ids.push_back(entry.id);
  const std::vector<std::optional<std::string>> expected = {"ep-2\nhttps://s.example/\nStrings",
                                                            "ep-2\nhttps://s.example/\nBorg",
                                                            "ep-2\nhttps://s.example/\nBorg",
                                                            "ep-1",
                                                            "ep-1",
                                                            "ep-0\nhttps://s.example/b\nMoved",
                                                            "ep-0\nhttps://s.example/c\nMoved",
                                                            std::nullopt};
  EXPECT_EQ(ids, expected);
}

}  // namespace
}  // namespace doroze
