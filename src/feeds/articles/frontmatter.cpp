#include "feeds/articles/frontmatter.hpp"

#include "support/frontmatter_value.hpp"
#include "support/time_text.hpp"
#include "support/trim.hpp"

namespace doroze::feeds {
namespace {

// "key: " and the value with its line breaks made spaces; `quoted` puts it between double
// quotes, `escaped` escapes the quotes inside.
void key_line(std::string& out, std::string_view key, std::string_view value, bool quoted,
              bool escaped) {
  out += key;
  out += ": ";
  if (quoted) out += '"';
  const std::string flat = single_line(value);
  out += escaped ? escape_quotes(flat) : flat;
  if (quoted) out += '"';
  out += '\n';
}

// The rest of the first line of `text` that begins with `key`, without a carriage return that
// ends it.
std::optional<std::string_view> first_line_value(std::string_view text, std::string_view key) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(key)) return line.substr(key.size());
    start = end + 1;
  }
  return std::nullopt;
}

enum class Quotes { Every, One, None };

// A value trimmed, with every double quote, one, or none removed at each end.
std::string unquoted(std::string_view rest, Quotes quotes) {
  std::string_view value = text::trim(rest);
  const std::size_t limit = quotes == Quotes::One ? 1 : quotes == Quotes::None ? 0 : value.size();
  for (std::size_t n = 0; n < limit && value.starts_with('"'); ++n) value.remove_prefix(1);
  for (std::size_t n = 0; n < limit && value.ends_with('"'); ++n) value.remove_suffix(1);
  return std::string(value);
}

std::optional<std::string> unquoted_line_value(std::string_view text, std::string_view key,
                                               Quotes quotes) {
  auto rest = first_line_value(text, key);
  if (!rest) return std::nullopt;
  return unquoted(*rest, quotes);
}

}  // namespace

std::string escape_quotes(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out;
}

std::string single_line(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r') {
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
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string compose_frontmatter(const Frontmatter& frontmatter, std::string_view fetched) {
  std::string out = "---\n";
  if (const auto* entry = std::get_if<FeedEntryFrontmatter>(&frontmatter)) {
    key_line(out, "title", entry->title, true, true);
    if (entry->author) key_line(out, "author", *entry->author, true, true);
    if (entry->date) key_line(out, "date", *entry->date, false, false);
    out += '\n';
    key_line(out, "source", entry->source, true, false);
    key_line(out, "feed", entry->feed_title, true, true);
  } else if (const auto* page = std::get_if<SavedPageFrontmatter>(&frontmatter)) {
    key_line(out, "title", page->title, true, true);
    key_line(out, "source", page->source, true, false);
    key_line(out, "site", page->site, true, false);
  } else {
    const auto& reloaded = std::get<ReloadedFrontmatter>(frontmatter);
    key_line(out, "title", reloaded.title, true, true);
    key_line(out, "source", reloaded.source, true, false);
    if (reloaded.feed) key_line(out, "feed", *reloaded.feed, true, false);
  }
  key_line(out, "fetched", fetched, false, false);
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

std::string time_of_writing() {
  const UtcMoment now = utc_now();
  return rfc3339_utc(now.seconds, now.nanoseconds, UtcZone::NumericOffset);
}

std::optional<std::string> article_source(std::string_view text) {
  return unquoted_line_value(text, "source:", Quotes::Every);
}

std::optional<std::string> article_feed(std::string_view text) {
  return unquoted_line_value(text, "feed:", Quotes::One);
}

ArticleFrontmatter read_article_frontmatter(std::string_view text) {
  ArticleFrontmatter values;
  if (!text.starts_with("---\n")) return values;
  const std::string_view rest = text.substr(4);
  const std::size_t close = rest.find("\n---");
  if (close == std::string_view::npos) return values;
  const std::string_view block = rest.substr(0, close);
  // Title and author are texts a reader sees, read as the document viewer reads them (a \"
  // is a quote); the date is taken bare and the source as a reload takes it.
  enum class Reading { Shown, Quotes, Bare };
  struct Key {
    std::string_view prefix;
    std::optional<std::string> ArticleFrontmatter::*member;
    Reading reading;
  };
  static constexpr Key keys[] = {{"title:", &ArticleFrontmatter::title, Reading::Shown},
                                 {"author:", &ArticleFrontmatter::author, Reading::Shown},
                                 {"date:", &ArticleFrontmatter::date, Reading::Bare},
                                 {"source:", &ArticleFrontmatter::source, Reading::Quotes}};
  for (std::size_t start = 0; start < block.size();) {
    std::size_t end = block.find('\n', start);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = block.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (const Key& key : keys) {
      if (!line.starts_with(key.prefix)) continue;
      const std::string_view rest = line.substr(key.prefix.size());
      values.*key.member = key.reading == Reading::Shown  ? read_frontmatter_value(rest)
                           : key.reading == Reading::Bare ? unquoted(rest, Quotes::None)
                                                          : unquoted(rest, Quotes::Every);
    }
    start = end + 1;
  }
  return values;
}

}  // namespace doroze::feeds
