/*
 * Pins the text block that stands at the top of an article.md from both ends: what the composing
 * functions write, and what the reading functions get back. The first tests compare composed
 * blocks with literal texts, so key order, blank lines and quoting are fixed to the byte. The
 * later ones pass composed or handwritten text to markdown::split_frontmatter,
 * read_article_frontmatter, article_source and article_feed, which must agree where they read the
 * same key. The tests share constant inputs but no changing state, so they can run in whatever
 * order.
 */
#include "feeds/articles/frontmatter.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "formats/markdown_frontmatter.hpp"

namespace doroze::feeds {
namespace {

// Passed in as the time of writing, so that composed blocks can be compared with fixed texts. The
// expected literals below spell the same time out again, so the two must change together.
constexpr std::string_view kFetched = "2026-12-15T10:00:00.123+00:00";

TEST(Frontmatter, HasTheLinesOfEachForm) {
  struct Case {
    const char* what;
    Frontmatter frontmatter;
    std::string_view text;
  };
  // The empty line before source belongs to the feed entry form and stays when author and date are
  // both absent; the other two forms have none. An absent optional drops its whole line, while an
  // empty feed string still gives feed: "". A reloaded feed value is taken as already escaped: The
  // \"Daily\" goes in with its backslashes and comes out with the same ones, not with more.
  const Case cases[] = {
      {"feed entry with author and date",
       FeedEntryFrontmatter{"T", "A", "2024-03-05T10:00:00+00:00", "https://x.example/a", "F"},
       "---\ntitle: \"T\"\nauthor: \"A\"\ndate: 2024-03-05T10:00:00+00:00\n\n"
       "source: \"https://x.example/a\"\nfeed: \"F\"\n"
       "fetched: 2026-12-15T10:00:00.123+00:00\n---\n\n"},
      {"feed entry without author and date: the third line is empty",
       FeedEntryFrontmatter{"T", std::nullopt, std::nullopt, "https://x.example/a", ""},
       "---\ntitle: \"T\"\n\nsource: \"https://x.example/a\"\nfeed: \"\"\n"
       "fetched: 2026-12-15T10:00:00.123+00:00\n---\n\n"},
      {"saved page", SavedPageFrontmatter{"T", "https://www.x.example/a?b", "x.example"},
       "---\ntitle: \"T\"\nsource: \"https://www.x.example/a?b\"\nsite: \"x.example\"\n"
       "fetched: 2026-12-15T10:00:00.123+00:00\n---\n\n"},
      {"reloaded with the old feed value, written back as it was",
       ReloadedFrontmatter{"T", "https://x.example/a", "The \\\"Daily\\\""},
       "---\ntitle: \"T\"\nsource: \"https://x.example/a\"\nfeed: \"The \\\"Daily\\\"\"\n"
       "fetched: 2026-12-15T10:00:00.123+00:00\n---\n\n"},
      {"reloaded without a feed line", ReloadedFrontmatter{"T", "https://x.example/a", {}},
       "---\ntitle: \"T\"\nsource: \"https://x.example/a\"\n"
       "fetched: 2026-12-15T10:00:00.123+00:00\n---\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compose_frontmatter(c.frontmatter, kFetched), c.text) << c.what;
  }
}

// A backslash before an ordinary letter passes through unchanged, as \c does here and \now in the
// composed title further down.
TEST(Frontmatter, EscapesQuotesOnlyAndMakesLineBreaksSpaces) {
  EXPECT_EQ(escape_quotes(R"(a "b" \c)"), R"(a \"b\" \c)");
  // CR LF counts as one break, so b\r\nc gives "b c" with a single space. The final line feed
  // becomes a space too and is not trimmed off.
  EXPECT_EQ(single_line("a\nb\r\nc\rd\u0085e\u2028f\u2029g\n"), "a b c d e f g ");
  // U+2027 shares its first two UTF-8 bytes with U+2028, so a match on less than the full sequence
  // would damage it.
  EXPECT_EQ(single_line("caf\u00e9 \u2027"), "caf\u00e9 \u2027");  // other characters stay

  // The feed value would put a line of three dashes inside the block if its line feed survived.
  // With an author but no date, the empty line follows the author line directly.
  const FeedEntryFrontmatter entry{"Say \"hi\"\\now", "Ann\r\nLee", std::nullopt,
                                   "https://x.example/q\"uote", "F\n---"};
  EXPECT_EQ(compose_frontmatter(entry, kFetched),
            "---\ntitle: \"Say \\\"hi\\\"\\now\"\nauthor: \"Ann Lee\"\n\n"
            "source: \"https://x.example/q\\\"uote\"\nfeed: \"F ---\"\n"
            "fetched: 2026-12-15T10:00:00.123+00:00\n---\n\n");
}

// Values that would end the block or add keys, read back by the document viewer's reader.
TEST(Frontmatter, HostileValuesStayInsideTheirOwnLine) {
  const FeedEntryFrontmatter entry{"x\n---\n<script>alert(1)</script>", "a\nsource: evil",
                                   "2024-01-01\ntags: [x]", "https://x.example/a", "f\ntitle: y"};
  // The body carries its own "---" and "source:" lines, to show that the split stops at the first
  // closing line and that the source is taken from the block above it.
  const std::string text =
      compose_article(entry, kFetched, true, "Body *text*.\n\n---\n\nsource: body");
  const markdown::FrontmatterSplit split = markdown::split_frontmatter(text);
  ASSERT_TRUE(split.frontmatter);
  EXPECT_EQ(split.frontmatter->title, "x --- <script>alert(1)</script>");
  EXPECT_EQ(split.frontmatter->author, "a source: evil");
  EXPECT_EQ(split.frontmatter->source, "https://x.example/a");
  // The tags text came in through the date, which is written without quotes. Turning its line
  // break into a space is therefore what keeps it from becoming a key.
  EXPECT_TRUE(split.frontmatter->tags.empty());
  // The split body starts right after the closing dashes, so it keeps the two line feeds that the
  // composer writes there.
  EXPECT_EQ(split.body, "\n\n![](preview.jpg)\n\nBody *text*.\n\n---\n\nsource: body");
  // A reload reads the frontmatter's lines, not the body's.
  EXPECT_EQ(article_source(text), "https://x.example/a");
  EXPECT_EQ(article_feed(text), "f title: y");
}

TEST(Frontmatter, ArticleIsTheBlockThePreviewLineAndTheMarkdownUnchanged) {
  const SavedPageFrontmatter page{"T", "https://x.example/", "x.example"};
  const std::string block = compose_frontmatter(page, kFetched);
  EXPECT_EQ(compose_article(page, kFetched, false, "# H\n\nno final line feed"),
            block + "# H\n\nno final line feed");
  // Even with empty markdown, the preview line keeps the blank line after it.
  EXPECT_EQ(compose_article(page, kFetched, true, ""), block + "![](preview.jpg)\n\n");
}

TEST(Frontmatter, ReloadReadsTheFirstSourceAndFeedLines) {
  struct Case {
    std::string_view text;
    std::optional<std::string> source;
    std::optional<std::string> feed;
  };
  // The two readers strip differently: from doubled quotes article_source removes both pairs,
  // while article_feed removes one and gives "F" with its quotes, because that value is later
  // written back between quotes. Neither needs an opening "---". A key with nothing after it gives
  // an empty string, a missing key gives nullopt.
  const Case cases[] = {
      {"---\ntitle: \"T\"\nsource: \"https://a.example/\"\nfeed: \"F\"\n---\n",
       "https://a.example/", "F"},
      {"---\r\nsource:   \"\"https://a.example/\"\"  \r\nfeed: \"\"F\"\"\r\n", "https://a.example/",
       "\"F\""},
      {"---\nSource: \"x\"\n source: \"y\"\n---\n", "y",
       std::nullopt},  // lower case; lines are trimmed as every reader trims them
      {"no frontmatter\nsource: plain\n", "plain", std::nullopt},
      {"source:", "", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(article_source(c.text), c.source) << c.text;
    EXPECT_EQ(article_feed(c.text), c.feed) << c.text;
  }
}

// The real clock is read here, so just the shape can be checked: a fraction is absent or has 3, 6
// or 9 digits, and a trailing Z in place of +00:00 would fail.
TEST(Frontmatter, TimeOfWritingIsUtcWithANumericOffset) {
  const std::string now = time_of_writing();
  EXPECT_TRUE(std::regex_match(
      now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)")))
      << now;
}

}  // namespace
}  // namespace doroze::feeds

namespace doroze::feeds {
namespace {

// What a listing reads back: one case per rule of the reader.
TEST(ArticleFrontmatterReader, ReadsTheFourKeysByItsRules) {
  using F = ArticleFrontmatter;
  struct Case {
    std::string_view text;
    F expected;
  };
  // Expected values stand in the order title, author, date, source; the feed line of the first
  // case has no place in the result. A block that is not closed gives four empty optionals,
  // whereas "author:" with nothing after it gives an empty string. When a key is repeated the last
  // one wins, so title one and then two reads as two.
  const Case cases[] = {
      {"---\ntitle: \"T\"\nauthor: \"A\"\ndate: 2024-03-05\n\nsource: \"u\"\nfeed: \"f\"\n---\n",
       {"T", "A", "2024-03-05", "u"}},
      {"---\r\ntitle: \"T\"\n---\n", {"T", {}, {}, {}}},  // CR LF opening, as the viewer
      {"---\ntitle: \"T\"\n", {}},                        // no closing line
      {"---\nauthor:\n---\n", {std::nullopt, "", std::nullopt, std::nullopt}},
      // Title and author as the viewer shows them: an escaped quote is a quote.
      {"---\ntitle: \"a \\\"b\\\"\"\n---\n", {"a \"b\"", {}, {}, {}}},
      {"---\ntitle: 'single'\nauthor: \"A \\\"Q\\\" B\"\n---\n", {"single", "A \"Q\" B", {}, {}}},
      {"---\ndate: \"2024\"\n---\n", {{}, {}, "2024", {}}},  // every value read alike
      {"---\ntitle: one\ntitle: two\r\n---\n", {"two", {}, {}, {}}},
      {"---\n title: x\nTitle: y\n---\n", {"x", {}, {}, {}}},  // indented read, capitals not
      {"---\ntitle: x\n----\n", {"x", {}, {}, {}}},            // any "---" closes
  };
  for (const Case& c : cases) EXPECT_EQ(read_article_frontmatter(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace doroze::feeds

namespace doroze::feeds {
namespace {

// Texts a feed or a page may carry, hostile ones included: every reader of an article.md gets
// back exactly what was written (line breaks made spaces, as the writer makes them).
constexpr std::string_view kHostileTexts[] = {
    "'This is over': the last day",
    "Ends with a quote'",
    "'Both ends'",
    "\"Fully quoted\"",
    "\"",
    "''",
    "Ends in a backslash \\",
    "\\",
    "\\\\",
    "Two \\\\ in the middle",
    "C:\\dir\\file",
    "Escaped-looking \\\" inside",
    "\\\"",
    "a\"b\\",
    "  leading and trailing spaces  ",
    "\u00a0non-breaking at the ends\u00a0",
    "Key: value: more",
    "# not a comment",
    "title: \"nested\"",
    "---",
    "--- x ---",
    "line\n---\nbreak",
    "tab\there",
    "",
    "[a, b]",
    "Caf\u00e9 \u2014 na\u00efve \u201cquotes\u201d",
};

// Spaces at the ends must survive as well, which the surrounding quotes make possible although the
// readers trim lines.
TEST(FrontmatterRoundTrip, EveryReaderGetsBackWhatWasWritten) {
  for (std::string_view value : kHostileTexts) {
    const std::string text(value);
    // Line breaks are the one permitted loss: "line\n---\nbreak" is expected back as "line ---
    // break".
    const std::string expected = single_line(text);
    // The text goes into the fields that are written quoted and escaped. The date is left out
    // because it is written bare, and the reloaded feed because it is written as given, without
    // escaping.
    const Frontmatter forms[] = {
        FeedEntryFrontmatter{text, text, std::nullopt, text, text},
        SavedPageFrontmatter{text, text, "x.example"},
        ReloadedFrontmatter{text, text, std::nullopt},
    };
    for (const Frontmatter& form : forms) {
      const std::string article = compose_article(form, kFetched, false, "Body\n");
      const auto viewer = markdown::split_frontmatter(article);
      ASSERT_TRUE(viewer.frontmatter) << article;
      EXPECT_EQ(viewer.frontmatter->title, expected) << article;
      EXPECT_EQ(viewer.frontmatter->source, expected) << article;
      EXPECT_EQ(viewer.body, "\n\nBody\n") << article;
      const ArticleFrontmatter listed = read_article_frontmatter(article);
      EXPECT_EQ(listed.title, expected) << article;
      EXPECT_EQ(listed.source, expected) << article;
      // Stripping outer quotes must not eat quotes that belong to the value: a lone quote is
      // written as "\"" and has to come back as one quote.
      EXPECT_EQ(article_source(article), expected) << article;
      // The other two forms have no author line to compare.
      if (std::holds_alternative<FeedEntryFrontmatter>(form)) {
        EXPECT_EQ(viewer.frontmatter->author, expected) << article;
        EXPECT_EQ(listed.author, expected) << article;
      }
    }
  }
}

// A reload writes the old feed line back character for character, whatever it holds.
TEST(FrontmatterRoundTrip, AReloadKeepsTheFeedLine) {
  for (std::string_view value : kHostileTexts) {
    const std::string old =
        compose_article(FeedEntryFrontmatter{"T", std::nullopt, std::nullopt, "https://x.example/",
                                             std::string(value)},
                        kFetched, false, "");
    // This is the value still in its escaped form, which is what ReloadedFrontmatter expects;
    // unescaping it in between would change the line written back.
    const auto feed = article_feed(old);
    ASSERT_TRUE(feed) << old;
    const std::string reloaded =
        compose_frontmatter(ReloadedFrontmatter{"T", "https://x.example/", *feed}, kFetched);
    // Searching with the leading line feed skips a "feed: " in the middle of another line, and
    // starting the second search at at + 1 steps over that same line feed. The text must contain a
    // feed line, since substr throws when the first search finds nothing.
    const auto line_of = [](std::string_view text) {
      const std::size_t at = text.find("\nfeed: ");
      return std::string(text.substr(at, text.find('\n', at + 1) - at));
    };
    EXPECT_EQ(line_of(reloaded), line_of(old)) << old;
  }
}

// Files written before backslashes were doubled read as they always did, except that a value
// ending in a backslash now keeps it instead of leaving its string open, and a comment after a
// closing quote is no part of the value.
TEST(FrontmatterRoundTrip, ArticlesWrittenBeforeReadTheSame) {
  struct Case {
    std::string_view line;
    std::string_view title;
  };
  // In "Ends in \" the last quote follows a backslash yet still closes the string, because nothing
  // but the end of the line comes after it; the backslash stays in the value. Quotes inside need
  // no escaping to be kept, doubled outer quotes are stripped entirely, and a bare value loses a
  // quote at its end even without one at its start, so bare 'x' reads as bare 'x.
  const Case cases[] = {
      {R"(title: "Plain")", "Plain"},
      {R"(title: "He said \"hi\"")", "He said \"hi\""},
      {R"(title: "C:\dir\file")", "C:\\dir\\file"},
      {R"(title: "a\\b")", "a\\\\b"},  // a backslash was written unchanged, so two stay two
      {R"(title: "Ends in \")", "Ends in \\"},
      {R"(title: "Say \"hi\" \")", "Say \"hi\" \\"},
      {R"(title: "unquoted "inner" quotes")", "unquoted \"inner\" quotes"},
      {R"(title: ""Hello"")", "Hello"},
      {R"(title: "open)", "open"},
      {R"(title: bare 'x')", "bare 'x"},
      {R"(title: "x" # a comment)", "x"},
  };
  for (const Case& c : cases) {
    // The closing line is needed here, because read_article_frontmatter returns no values from an
    // unclosed block.
    const std::string article = "---\n" + std::string(c.line) + "\n---\n";
    EXPECT_EQ(read_article_frontmatter(article).title, c.title) << c.line;
    EXPECT_EQ(markdown::split_frontmatter(article).frontmatter->title, c.title) << c.line;
  }
}

}  // namespace
}  // namespace doroze::feeds
