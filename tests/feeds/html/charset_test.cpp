// Where the charset of a page or a feed comes from, as browsers and feed readers take it: a
// byte-order mark, then the HTTP answer's charset, then (pages) a meta element within the first
// 1,024 bytes or (feeds) the XML declaration, then UTF-8 when the bytes read as UTF-8 and
// Windows-1252 when they do not; an XML document that declares nothing takes the answer's
// charset. Labels are the Encoding Standard's (ISO-8859-1 and ASCII are Windows-1252), and a
// label that names no encoding counts as none.
#include "feeds/html/charset.hpp"

#include <gtest/gtest.h>

#include "feeds/extract/article.hpp"
#include "feeds/fetch/fetch_feed.hpp"
#include "feeds/fixtures/fixture_server.hpp"

namespace doroze {
namespace {

using testing::FixtureReply;
using testing::FixtureWeb;

// ISO-8859-1 writes each é as the single byte 0xE9, which is broken UTF-8 here because no
// continuation bytes follow it. The literal is split before "bats" because a hex escape takes
// every hex digit that follows: unsplit, the compiler would read \xE9ba as one character.
constexpr std::string_view kLatin1Title =
    "R\xE9sum\xE9 des d\xE9"
    "bats";  // ISO-8859-1 bytes
// The same words in UTF-8, which is what a correctly decoded title must equal. Windows-1252 and
// ISO-8859-1 agree on 0xE9, so this title cannot tell those two apart; the punctuated title in the
// first test does.
constexpr std::string_view kTitle = "R\u00e9sum\u00e9 des d\u00e9bats";

// The title goes into both the title element and the paragraph, so one body shows whether the head
// and the text were decoded alike. `head` comes before the title, as a meta element would. A
// byte-order mark has to be the first bytes of the answer, so callers put it in front of the
// result.
std::string page_with(std::string_view head, std::string_view title) {
  return "<html><head>" + std::string(head) + "<title>" + std::string(title) +
         "</title></head><body><p>" + std::string(title) + "</p></body></html>";
}

// `prolog` is written first with nothing before it, since XML allows its declaration only at the
// very start of a document. An empty `prolog` gives a feed that declares nothing.
std::string rss_with(std::string_view prolog, std::string_view title) {
  return std::string(prolog) + "<rss><channel><title>" + std::string(title) +
         "</title></channel></rss>";
}

TEST(Charset, PagesAndFeedsAreDecodedByTheirOwnCharset) {
  // One answer to serve and the title it must yield. `feed` picks the path the answer is read
  // through, and `title` needs naming only where the expected text is not `kTitle`. It is a view,
  // so it may point only at text that outlives the table, such as a literal.
  struct Case {
    const char* what;
    bool feed;
    std::string content_type;
    std::string body;
    std::string_view title = kTitle;
  };
  // Windows-1252 punctuation: curly quotes and a dash (0x93, 0x94, 0x96), and the euro (0x80).
  const std::string cp1252_title = "\x93Quoted\x94 \x96 20\x80";
  // What `cp1252_title` must become: 0x93 and 0x94 are the curly quotes, 0x96 the en dash, 0x80
  // the euro sign. In ISO-8859-1 proper these bytes are control characters, so a decoder that took
  // that label literally would fail these cases.
  constexpr std::string_view kPunctuated = "\u201cQuoted\u201d \u2013 20\u20ac";
  const std::string utf8_title(kTitle);
  const std::string latin1_title(kLatin1Title);
  // Each wrong choice shows in the title: 0xE9 read as UTF-8 gives U+FFFD, and read as KOI8-R
  // gives a Cyrillic letter. For feeds, bytes that are valid UTF-8 also win over a prolog or
  // header naming a single-byte charset. Validity is not all or nothing either: six two-byte
  // letters beside one stray 0xFF still count as UTF-8, and only the stray byte becomes U+FFFD.
  const Case cases[] = {
      {"page: byte-order mark over a wrong header", false, "text/html; charset=iso-8859-1",
       "\xEF\xBB\xBF" + page_with("", utf8_title)},
      {"page: the header", false, "text/html; charset=ISO-8859-1", page_with("", latin1_title)},
      {"page: the header over a wrong meta", false, "text/html; charset=iso-8859-1",
       page_with("<meta charset=utf-8>", latin1_title)},
      {"page: <meta charset>", false, "text/html",
       page_with("<meta charset=\"iso-8859-1\">", latin1_title)},
      {"page: <meta http-equiv>", false, "text/html",
       page_with("<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1252'>",
                 latin1_title)},
      {"page: a meta after a comment that names another", false, "text/html",
       page_with("<!-- <meta charset=koi8-r> --><meta charset=latin1>", latin1_title)},
      {"page: an unknown header charset gives way to the meta", false,
       "text/html; charset=no-such-charset", page_with("<meta charset=latin1>", latin1_title)},
      {"page: nothing declared: UTF-8", false, "text/html", page_with("", utf8_title)},
      {"feed: the prolog", true, "application/rss+xml",
       rss_with("<?xml version='1.0' encoding='ISO-8859-1'?>", latin1_title)},
      {"feed: the prolog over the header", true, "application/rss+xml; charset=iso-8859-1",
       rss_with("<?xml version='1.0' encoding='utf-8'?>", utf8_title)},
      {"feed: the header when the prolog names none", true,
       "application/rss+xml; charset=ISO-8859-1", rss_with("<?xml version='1.0'?>", latin1_title)},
      {"feed: the header when there is no prolog", true, "text/xml; charset=latin1",
       rss_with("", latin1_title)},
      {"feed: byte-order mark over the header", true, "text/xml; charset=latin1",
       "\xEF\xBB\xBF" + rss_with("", utf8_title)},
      {"feed: ISO-8859-1 in the prolog is Windows-1252", true, "application/rss+xml",
       rss_with("<?xml version='1.0' encoding='iso-8859-1'?>", cp1252_title), kPunctuated},
      {"feed: latin1 in the header is Windows-1252", true, "text/xml; charset=latin1",
       rss_with("", cp1252_title), kPunctuated},
      {"feed: ASCII in the prolog is Windows-1252", true, "application/rss+xml",
       rss_with("<?xml version=\"1.0\" encoding=\"US-ASCII\"?>", latin1_title)},
      {"feed: nothing declared, not UTF-8: Windows-1252", true, "application/rss+xml",
       rss_with("<?xml version='1.0'?>", latin1_title)},
      {"feed: nothing declared, UTF-8", true, "application/rss+xml", rss_with("", utf8_title)},
      {"feed: an unknown prolog label, UTF-8 bytes", true, "application/rss+xml",
       rss_with("<?xml version='1.0' encoding='x-no-such'?>", utf8_title)},
      {"feed: an unknown prolog label, single bytes", true, "application/rss+xml",
       rss_with("<?xml version='1.0' encoding='x-no-such'?>", latin1_title)},
      {"feed: an unknown prolog label gives way to the header", true,
       "application/rss+xml; charset=iso-8859-1",
       rss_with("<?xml version='1.0' encoding='x-no-such'?>", latin1_title)},
      {"feed: an unknown header label, single bytes", true, "text/xml; charset=x-no-such",
       rss_with("", latin1_title)},
      {"feed: UTF-16 named for single bytes", true, "application/rss+xml",
       rss_with("<?xml version='1.0' encoding='utf-16'?>", utf8_title)},
      {"feed: a UTF-8 feed with one broken byte stays UTF-8", true, "application/rss+xml",
       rss_with("", utf8_title + " " + utf8_title + "\xFF"),
       "R\u00e9sum\u00e9 des d\u00e9bats R\u00e9sum\u00e9 des d\u00e9bats\uFFFD"},
      {"feed: UTF-8 bytes under a prolog naming another charset", true, "application/rss+xml",
       rss_with("<?xml version='1.0' encoding='windows-1252'?>", utf8_title)},
      {"feed: UTF-8 bytes under a header naming another charset", true,
       "text/xml; charset=iso-8859-1", rss_with("", utf8_title)},
      {"page: ISO-8859-1 in the header is Windows-1252", false, "text/html; charset=ISO-8859-1",
       page_with("", cp1252_title), kPunctuated},
      {"page: nothing declared, not UTF-8: Windows-1252", false, "text/html",
       page_with("", latin1_title)},
      {"page: an unknown meta label: Windows-1252 by the bytes", false, "text/html",
       page_with("<meta charset=x-no-such>", latin1_title)},
  };
  FixtureWeb web;
  // The index of a case is its path, "/0", "/1" and so on. The second loop builds its addresses
  // from the same index, so both must walk the table in the same order.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    FixtureReply reply;
    reply.content_type = cases[i].content_type;
    reply.body = cases[i].body;
    web.serve("/" + std::to_string(i), reply);
  }
  HttpClient client(web.client_options());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string url = "http://site.example/" + std::to_string(i);
    if (c.feed) {
      auto feed = fetch_feed(client, url);
      // ASSERT leaves the whole test at the first answer that cannot be read, because the next
      // line needs the value. The EXPECT checks let the remaining cases run.
      ASSERT_TRUE(feed.ok()) << c.what << ": " << feed.error();
      EXPECT_EQ(feed->title, c.title) << c.what;
    } else {
      auto article = feeds::fetch_and_extract(client, url);
      ASSERT_TRUE(article.ok()) << c.what << ": " << article.error();
      EXPECT_EQ(article->title, c.title) << c.what;
      // The title element alone would not prove that the body was decoded with the same charset,
      // so the paragraph's copy is looked for in the extracted Markdown too.
      EXPECT_NE(article->markdown.find(c.title), std::string::npos) << c.what;
    }
  }
}

// Labels as the Encoding Standard lists them (the generated table), in any case and spacing.
TEST(Charset, LabelsNameTheEncodingsOfTheStandard) {
  struct Case {
    std::string_view label;
    // `nullopt` means that the label names no encoding. That differs from "replacement", which is
    // an encoding of the standard and comes back as a value.
    std::optional<std::string_view> encoding;
  };
  // Results are the standard's lower-case names, whatever the label's spelling. "utf-16" stays
  // "utf-16le" at this level; turning UTF-16 into UTF-8 belongs to the prescan, tested below.
  const Case cases[] = {
      {"iso-8859-1", "windows-1252"},
      {" Latin1 ", "windows-1252"},
      {"US-ASCII", "windows-1252"},
      {"ascii", "windows-1252"},
      {"utf8", "utf-8"},
      {"koi8-ru", "koi8-u"},
      {"ms932", "shift_jis"},
      {"replacement", "replacement"},
      {"iso-2022-kr", "replacement"},
      {"utf-16", "utf-16le"},
      {"x-no-such", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(encoding_for_label(c.label), c.encoding) << c.label;
}

// The prescan of the HTML Standard, on the shapes pages write.
TEST(Charset, PrescanReadsTheMetaAsTheParserWould) {
  struct Case {
    // An owning string, because one case is joined together at run time and a view of that
    // temporary would dangle once the table is built.
    std::string bytes;
    std::optional<std::string_view> encoding;
  };
  // A tag counts only when it is complete and its name is exactly "meta", so the one without ">"
  // and "metacharset" give nothing. Comments and quoted attribute values are skipped as units,
  // while the contents of title and script are scanned like any other markup. With 1,100 spaces in
  // front, the whole element lies beyond the 1,024 bytes.
  const Case cases[] = {
      {"<meta charset=utf-8>", "utf-8"},
      {"<meta charset='Shift_JIS'>", "shift_jis"},
      {"<meta http-equiv=content-type content='text/html;charset=\"koi8-r\"'>", "koi8-r"},
      {"<meta content=\"text/html; charset=gbk\">", std::nullopt},  // content without the pragma
      {"<meta charset=utf-16le>", "utf-8"},                         // UTF-16 is read as UTF-8
      {"<meta charset=x-user-defined>", "windows-1252"},
      {"<meta charset=nonsense>", std::nullopt},
      {"<title><meta charset=latin1></title>", "windows-1252"},  // the prescan knows no title
      {"<script>document.write('<meta charset=latin1>')</script>", "windows-1252"},
      {"<!--<meta charset=latin1>-->", std::nullopt},
      {"<p title='<meta charset=latin1>'>", std::nullopt},  // inside an attribute: skipped
      {std::string(1100, ' ') + "<meta charset=latin1>", std::nullopt},  // past 1,024 bytes
      {"<meta charset=latin1", std::nullopt},                            // cut off
      {"<metacharset=latin1>", std::nullopt},
  };
  // The prescan is called on bare bytes, with no header, byte-order mark or guess from the bytes
  // to fall back on, so `nullopt` here shows that the meta step itself found nothing.
  for (const Case& c : cases) EXPECT_EQ(prescan_meta_charset(c.bytes), c.encoding) << c.bytes;
}

}  // namespace
}  // namespace doroze
