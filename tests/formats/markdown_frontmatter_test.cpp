/*
 * Checks how a leading "---" block is cut from a Markdown text and how its lines become title,
 * author, date, source and tags. split_frontmatter() does the cutting and returns the fields with
 * the remaining body; read_frontmatter_block() reads the inside of a block alone, so most tests
 * call it directly. The last test writes tags with quoted_frontmatter_value() and reads them back,
 * which ties the writer's quoting to the reader's.
 */
#include "formats/markdown_frontmatter.hpp"

#include <gtest/gtest.h>

#include "support/frontmatter_value.hpp"

namespace doroze::markdown {
namespace {

TEST(MarkdownFrontmatter, FindsTheBlockAndTheBody) {
  struct Case {
    std::string text;
    bool has_block;
    std::string body;
  };
  // Blank lines may come before the opening marker, but a byte order mark may not. The block ends
  // at the first later line that begins with "---", and whatever follows those three characters
  // goes to the body: "----" leaves "-\nB". Without a closing marker the whole text comes back
  // unchanged as the body.
  const Case cases[] = {
      {"# Title\n", false, "# Title\n"},
      {"\n  \n---\ntitle: A\n---\nBody", true, "\nBody"},
      {"\xEF\xBB\xBF---\ntitle: A\n---\nBody", false, "\xEF\xBB\xBF---\ntitle: A\n---\nBody"},
      {"---\ntitle: A\nno closing line", false, "---\ntitle: A\nno closing line"},
      {"--", false, "--"},
      {"---\n---\nafter", true, "\nafter"},
      {"---\ntitle: A\n----\nB", true, "-\nB"},
      {"---\ntitle: A\n--- x\nB", true, " x\nB"},
      {"---\nintro\n---\nmiddle\n---\nend", true, "\nmiddle\n---\nend"},
      {"---title: same line\n---", true, ""},
  };
  for (const auto& c : cases) {
    const FrontmatterSplit split = split_frontmatter(c.text);
    EXPECT_EQ(split.frontmatter.has_value(), c.has_block) << c.text;
    EXPECT_EQ(split.body, c.body) << c.text;
  }
}

TEST(MarkdownFrontmatter, AnEmptyBlockHasNoFields) {
  const FrontmatterSplit split = split_frontmatter("---\n---\n");
  // Stops the test here, since the checks below dereference the optional.
  ASSERT_TRUE(split.frontmatter);
  EXPECT_FALSE(split.frontmatter->title);
  EXPECT_FALSE(split.frontmatter->date);
  EXPECT_FALSE(split.frontmatter->source);
  EXPECT_FALSE(split.frontmatter->author);
  EXPECT_TRUE(split.frontmatter->tags.empty());
}

TEST(MarkdownFrontmatter, ReadsTitleValues) {
  struct Case {
    std::string block;
    std::optional<std::string> title;
  };
  // A key must match in case and be followed directly by its colon. "title:" gives an empty title,
  // while a missing key gives none. Backslash escapes are undone only in a quoted value: plain
  // \"kept\" merely loses its last quote, so the backslash before it remains.
  const Case cases[] = {
      {"title: Hello", "Hello"},
      {"title: \"Hello\"", "Hello"},
      {"title: 'Hello'", "Hello"},
      {"title: \"'Hello'\"", "'Hello'"},  // what double quotes hold is the value
      {"title: '\"Hello\"'", "\"Hello\""},
      {"title: \"\"Hello\"\"", "Hello"},
      {"title:", ""},
      {"   title:   spaced out  ", "spaced out"},
      {"title:\tHello\r\nother: x\r\n", "Hello"},
      {"Title: Hello", std::nullopt},
      {"title : Hello", std::nullopt},
      {"# title: Hello", std::nullopt},
      {"title: First\ntitle: Second", "Second"},
      // Stored articles write an inner double quote with a backslash.
      {"title: \"He said \\\"hi\\\"\"", "He said \"hi\""},
      {"title: \"\\\"Quoted\\\"\"", "\"Quoted\""},
      {"title: plain \\\"kept\\\"", "plain \\\"kept\\"},
      {"title: Größe\u00A0", "Größe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_frontmatter_block(c.block).title, c.title) << c.block;
  }
}

TEST(MarkdownFrontmatter, ReadsEveryKnownKey) {
  // "fetched" does not displace the date already set, and "feed" changes none of the fields
  // checked here. The address keeps its own colon, as the key ends at the first one.
  const FrontmatterFields fields = read_frontmatter_block(
      "title: \"An \\\"article\\\"\"\nauthor: \"Ann O'Neil\"\ndate: 2024-05-01\nsource: "
      "\"https://example.com/a?b=1\"\nfeed: \"feed-1\"\nfetched: 2024-05-02T10:00:00Z\n");
  EXPECT_EQ(fields.title, "An \"article\"");
  EXPECT_EQ(fields.author, "Ann O'Neil");
  EXPECT_EQ(fields.date, "2024-05-01");
  EXPECT_EQ(fields.source, "https://example.com/a?b=1");
  EXPECT_TRUE(fields.tags.empty());
}

TEST(MarkdownFrontmatter, FetchedFillsTheDateOnlyWhileItIsUnset) {
  struct Case {
    std::string block;
    std::string date;
  };
  // "date" replaces what "fetched" has put there, so the two keys give D in either order.
  const Case cases[] = {
      {"date: D\nfetched: F", "D"},
      {"fetched: F", "F"},
      {"fetched: F\ndate: D", "D"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_frontmatter_block(c.block).date, c.date) << c.block;
}

TEST(MarkdownFrontmatter, ReadsTags) {
  struct Case {
    std::string block;
    std::vector<std::string> tags;
  };
  // Empty items vanish from a bracketed list but a quoted empty item in a dash list is kept. A
  // second "tags" line replaces the first, and a value without brackets gives no tags. Dash items
  // belong to the latest key, at whatever indent: "- two" after "title: T" is not a tag.
  const Case cases[] = {
      {"tags: [a, \"b\", 'c', , ]", {"a", "b", "c"}},
      {"tags: [a, b]\ntags: [c]", {"c"}},
      {"tags: a, b", {}},
      {"tags: [[nested]]", {"nested"}},
      {"tags:\n  - one\n  - \"two\"\n  - \"\"\n- three", {"one", "two", "", "three"}},
      {"title: T\nauthors:\n  - Ann", {}},
      {"tags:\n  - one\ntitle: T\n  - two", {"one"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_frontmatter_block(c.block).tags, c.tags) << c.block;
}

}  // namespace
}  // namespace doroze::markdown

namespace doroze::markdown {
namespace {

// Tags written as quoted values come back whole, commas and quotes included.
TEST(MarkdownFrontmatter, QuotedTagsKeepTheirCommasAndQuotes) {
  // Each tag holds something the list syntax could trip over: a comma, either quote, a final
  // backslash, outer spaces or a leading "#".
  const std::vector<std::string> tags = {"a, b", "it's", "say \"x\"", "back\\", " spaced ", "#t"};
  std::string line = "tags: [";
  // The separator after the last tag leaves an empty item before the bracket, which the reader
  // drops.
  for (const auto& tag : tags) line += quoted_frontmatter_value(tag) + ", ";
  line += "]";
  EXPECT_EQ(read_frontmatter_block(line).tags, tags) << line;
  // Hand-written forms: a doubled single quote stands for one, spaces before a comma are ignored,
  // and an unclosed quote still yields its text.
  EXPECT_EQ(read_frontmatter_block("tags: ['it''s', \"q\" , plain, 'open]").tags,
            (std::vector<std::string>{"it's", "q", "plain", "open"}));
}

}  // namespace
}  // namespace doroze::markdown
