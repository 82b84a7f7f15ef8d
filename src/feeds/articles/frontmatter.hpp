#pragma once
// The text of a stored article's article.md: a frontmatter block of one key per line between two
// "---" lines, an empty line, the preview line when a preview was stored by this write, then the
// article's Markdown unchanged.
//
// Every reader of this block takes one key per line, so a line break inside a value (CR, LF,
// CR LF, NEL, LS or PS) is written as one space. Titles, authors, feed titles, sources and sites
// are quoted and escaped as support/frontmatter_value.hpp writes a value, so that every reader
// gets them back exactly; the date and the time of writing are written bare.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace doroze::feeds {

// A feed entry: title, author and date lines, an empty line, then source, feed and fetched.
struct FeedEntryFrontmatter {
  std::string title;
  std::optional<std::string> author;
  std::optional<std::string> date;  // the entry's RFC 3339 date text
  std::string source;               // the link that was fetched
  std::string feed_title;           // empty when no subscription has the feed id
};

// A saved web page: title, source, site and fetched.
struct SavedPageFrontmatter {
  std::string title;
  std::string source;  // the address as the user gave it
  std::string site;    // the site's domain
};

// An article fetched again from the source of its old file: title, source, the old feed line
// when there was one, and fetched.
struct ReloadedFrontmatter {
  std::string title;
  std::string source;
  std::optional<std::string> feed;  // as the old file held it, written back unchanged
};

// The block of an article.md stored before, as it was written (its closing line and the empty
// line after it included): a retry of the article's pictures keeps it, time of writing and all.
struct StoredFrontmatter {
  std::string text;
};

using Frontmatter = std::variant<FeedEntryFrontmatter, SavedPageFrontmatter, ReloadedFrontmatter,
                                 StoredFrontmatter>;

inline constexpr std::string_view kPreviewLine = "![](preview.jpg)";

// Every double quote preceded by a backslash, and a run of backslashes before a quote or at the
// end doubled (support/frontmatter_value.hpp).
std::string escape_quotes(std::string_view value);

// Every line break made one space.
std::string single_line(std::string_view value);

// The block, closing "---" line and the empty line after it included; `fetched` is the time of
// writing (support/time_text.hpp, "+00:00"). A stored block is written back as it stands.
std::string compose_frontmatter(const Frontmatter& frontmatter, std::string_view fetched);

// The whole article.md.
std::string compose_article(const Frontmatter& frontmatter, std::string_view fetched,
                            bool preview_stored, std::string_view markdown);

// An article.md this program wrote, taken apart again: its frontmatter block as written, and the
// Markdown after the preview line (when there is one). None for a text that does not begin with
// a block closed as compose_frontmatter closes it.
struct ComposedArticle {
  std::string_view frontmatter;
  std::string_view markdown;
};
std::optional<ComposedArticle> split_article(std::string_view text);

// The time of writing: now, in UTC, with the offset written "+00:00".
std::string time_of_writing();

// What a reload takes from an old article.md, from the lines of its frontmatter block (of the
// whole text when it has none): the first "source" value, read as every frontmatter value is,
// and the first "feed" value as it was written (trimmed, one double quote removed at each end),
// to be written back unchanged.
std::optional<std::string> article_source(std::string_view text);
std::optional<std::string> article_feed(std::string_view text);

// The values a listing takes back out of an article.md's frontmatter, found and read as the
// document viewer reads them (support/frontmatter_block.hpp and frontmatter_value.hpp). A later
// line of a key replaces an earlier one; every other line is ignored.
struct ArticleFrontmatter {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> date;
  std::optional<std::string> source;
  bool operator==(const ArticleFrontmatter&) const = default;
};

// `text` must be valid UTF-8.
ArticleFrontmatter read_article_frontmatter(std::string_view text);

}  // namespace doroze::feeds
