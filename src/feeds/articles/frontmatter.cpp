/*
 * Builds the text of an article.md and takes it apart again. Writing runs from compose_article
 * through compose_frontmatter to key_line, which flattens each value with single_line before it is
 * quoted, so a value cannot add a line of its own. Reading goes two ways: split_article cuts the
 * text at the exact bytes the writer puts after the block, while the other readers go through the
 * block's parsed lines. The two sides share no state but depend on the same layout, so a change to
 * the delimiters, the preview line or the quoting has to be made on both.
 */
#include "feeds/articles/frontmatter.hpp"

#include "support/frontmatter_block.hpp"
#include "support/frontmatter_value.hpp"
#include "support/time_text.hpp"
#include "support/trim.hpp"

namespace doroze::feeds {
namespace {

// "key: " and the value with its line breaks made spaces; `quoted` puts it between double
// quotes, escaped unless `raw` (a value read back as it was written).
enum class Form { Bare, Quoted, Raw };

void key_line(std::string& out, std::string_view key, std::string_view value, Form form) {
  out += key;
  out += ": ";
  const std::string flat = single_line(value);
  if (form == Form::Bare) out += flat;
  if (form == Form::Quoted) out += quoted_frontmatter_value(flat);
  // The value still carries the escapes it had in the old file, because article_feed strips only
  // the outer quotes. Escaping it again would add backslashes at each reload: A \"b\" has to go
  // back as "A \"b\"".
  if (form == Form::Raw) out += '"' + flat + '"';
  out += '\n';
}

// The lines of the frontmatter block, or of the whole text when it has none.
std::vector<FrontmatterLine> article_lines(std::string_view text) {
  const auto found = find_frontmatter_block(text);
  return frontmatter_lines(found ? found->block : text);
}

// The first matching line wins here, whereas read_article_frontmatter lets the last one win.
std::optional<std::string_view> first_value(std::string_view text, std::string_view key) {
  for (const FrontmatterLine& line : article_lines(text))
    if (!line.list_item && line.key == key) return line.rest;
  return std::nullopt;
}

}  // namespace

std::string escape_quotes(std::string_view value) { return escape_frontmatter_text(value); }

std::string single_line(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r') {
      // Steps over the LF of a CR LF pair, so "a\r\nb" gives "a b" with one space, not two.
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += ' ';
    } else if (c == '\n') {
      out += ' ';
    } else if (c == '\xC2' && i + 1 < value.size() && value[i + 1] == '\x85') {  // NEL
      out += ' ';
      ++i;
    } else if (c == '\xE2' && i + 2 < value.size() && value[i + 1] == '\x80' &&
               (value[i + 2] == '\xA8' || value[i + 2] == '\xA9')) {  // LS, PS
      out += ' ';
      // Two more bytes here and one from the loop pass the whole three-byte character. A sequence
      // cut short by the end of the value fails the bounds check and is copied as it is.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string compose_frontmatter(const Frontmatter& frontmatter, std::string_view fetched) {
  // Returned before the opening line is added, since the stored text has its own delimiters;
  // `fetched` is not used in this case.
  if (const auto* stored = std::get_if<StoredFrontmatter>(&frontmatter)) return stored->text;
  std::string out = "---\n";
  if (const auto* entry = std::get_if<FeedEntryFrontmatter>(&frontmatter)) {
    key_line(out, "title", entry->title, Form::Quoted);
    if (entry->author) key_line(out, "author", *entry->author, Form::Quoted);
    if (entry->date) key_line(out, "date", *entry->date, Form::Bare);
    out += '\n';
    key_line(out, "source", entry->source, Form::Quoted);
    key_line(out, "feed", entry->feed_title, Form::Quoted);
  } else if (const auto* page = std::get_if<SavedPageFrontmatter>(&frontmatter)) {
    key_line(out, "title", page->title, Form::Quoted);
    key_line(out, "source", page->source, Form::Quoted);
    key_line(out, "site", page->site, Form::Quoted);
  } else {
    // Only the reloaded form can be left at this point. An alternative added to the variant
    // without a branch above would make std::get throw.
    const auto& reloaded = std::get<ReloadedFrontmatter>(frontmatter);
    key_line(out, "title", reloaded.title, Form::Quoted);
    key_line(out, "source", reloaded.source, Form::Quoted);
    if (reloaded.feed) key_line(out, "feed", *reloaded.feed, Form::Raw);
  }
  key_line(out, "fetched", fetched, Form::Bare);
  // With the line break that ends the "fetched" line, this forms the "\n---\n\n" that
  // split_article searches for.
  out += "---\n\n";
  return out;
}

std::string compose_article(const Frontmatter& frontmatter, std::string_view fetched,
                            bool preview_stored, std::string_view markdown) {
  std::string out = compose_frontmatter(frontmatter, fetched);
  if (preview_stored) {
    out += kPreviewLine;
    out += "\n\n";
  }
  out += markdown;
  return out;
}

std::optional<ComposedArticle> split_article(std::string_view text) {
  // Every value is written on one line and every line as "key: value", so the first line of
  // three hyphens after the opening one closes the block.
  constexpr std::string_view kOpening = "---\n";
  constexpr std::string_view kClosing = "\n---\n\n";
  if (!text.starts_with(kOpening)) return std::nullopt;
  // The search starts on the opening line's own line break, so an empty block is found too: in
  // "---\n---\n\n" the match is at 3 and the frontmatter is all 9 bytes.
  const std::size_t closing = text.find(kClosing, kOpening.size() - 1);
  if (closing == std::string_view::npos) return std::nullopt;
  // Both parts are views into `text`, which has to outlive the result.
  ComposedArticle article{text.substr(0, closing + kClosing.size()),
                          text.substr(closing + kClosing.size())};
  const std::string preview = std::string(kPreviewLine) + "\n\n";
  if (article.markdown.starts_with(preview)) article.markdown.remove_prefix(preview.size());
  return article;
}

std::string time_of_writing() {
  const UtcMoment now = utc_now();
  return rfc3339_utc(now.seconds, now.nanoseconds, UtcZone::NumericOffset);
}

std::optional<std::string> article_source(std::string_view text) {
  auto rest = first_value(text, "source");
  if (!rest) return std::nullopt;
  return read_frontmatter_value(*rest);
}

std::optional<std::string> article_feed(std::string_view text) {
  auto rest = first_value(text, "feed");
  if (!rest) return std::nullopt;
  std::string_view value = text::trim(*rest);
  // Each end is checked by itself, so a bare value passes unchanged and a lone quote gives an
  // empty string.
  if (value.starts_with('"')) value.remove_prefix(1);
  if (value.ends_with('"')) value.remove_suffix(1);
  return std::string(value);
}

ArticleFrontmatter read_article_frontmatter(std::string_view text) {
  ArticleFrontmatter values;
  const auto found = find_frontmatter_block(text);
  // Without a block nothing is read, unlike article_source and article_feed, which then search the
  // whole text.
  if (!found) return values;
  struct Key {
    std::string_view name;
    std::optional<std::string> ArticleFrontmatter::*member;
  };
  // Pairs each key with the member it fills; a key without a row here, such as "feed" or
  // "fetched", is passed over.
  static constexpr Key keys[] = {{"title", &ArticleFrontmatter::title},
                                 {"author", &ArticleFrontmatter::author},
                                 {"date", &ArticleFrontmatter::date},
                                 {"source", &ArticleFrontmatter::source}};
  for (const FrontmatterLine& line : frontmatter_lines(found->block)) {
    if (line.list_item) continue;
    for (const Key& key : keys)
      if (line.key == key.name) values.*key.member = read_frontmatter_value(line.rest);
  }
  return values;
}

}  // namespace doroze::feeds
