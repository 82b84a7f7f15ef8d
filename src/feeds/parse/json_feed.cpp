// JSON Feed 1.0 and 1.1: the document is read by the program's one JSON reader into a tree
// (nesting bounded, the tree's memory within the feed's budget, a repeated key keeping its last
// value as browsers read JSON), and the members the model holds are taken from it. Members of
// the wrong type are passed over as if they were absent.
#include <fmt/format.h>

#include "feeds/parse/feed_formats.hpp"
#include "support/html_escape.hpp"
#include "support/json.hpp"

namespace doroze::feed_detail {
namespace {

const std::string* text_member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The names of a 1.0 "author" object and of the 1.1 "authors" array, in document order.
std::vector<std::string> author_names(const Json& object) {
  std::vector<std::string> names;
  const auto take = [&](const Json& person) {
    if (!person.is_object()) return;
    const std::string* name = text_member(person, "name");
    if (name != nullptr && !name->empty()) names.push_back(*name);
  };
  for (const auto& [key, value] : object.items()) {
    if (key == "author") take(value);
    if (key == "authors" && value.is_array()) {
      for (const Json& person : value) take(person);
    }
  }
  return names;
}

FeedDocumentEntry read_item(const Json& item, const Url* base) {
  FeedDocumentEntry entry;
  // The id is a string; a number written in its place names the entry as well.
  if (const auto id = item.find("id"); id != item.end()) {
    if (id->is_string() && !id->get_ref<const std::string&>().empty()) {
      entry.id = id->get<std::string>();
    } else if (id->is_number_integer()) {
      entry.id = id->dump();
    }
  }
  if (const std::string* title = text_member(item, "title")) entry.title = *title;
  if (const std::string* url = text_member(item, "url")) {
    entry.links.push_back({resolve_link(*url, base), "alternate"});
  }
  if (const std::string* external = text_member(item, "external_url")) {
    // The page the item is about, when it names no page of its own.
    entry.links.push_back({resolve_link(*external, base), "alternate"});
  }
  if (const std::string* date = text_member(item, "date_published")) {
    entry.published = parse_feed_date(*date);
  }
  if (const std::string* date = text_member(item, "date_modified")) {
    entry.updated = parse_feed_date(*date);
  }
  entry.authors = author_names(item);
  if (const std::string* html = text_member(item, "content_html")) {
    entry.content = *html;
  } else if (const std::string* text = text_member(item, "content_text")) {
    entry.content = "<p>" + escape_html(*text) + "</p>";
  } else if (const std::string* summary = text_member(item, "summary")) {
    entry.content = "<p>" + escape_html(*summary) + "</p>";
  }
  return entry;
}

std::string describe_fault(const JsonFault& fault) {
  switch (fault.kind) {
    case JsonFault::Kind::kTooDeep:
      return fmt::format("JSON nested too deeply (more than {} levels)", kMaxJsonNesting);
    case JsonFault::Kind::kTooLarge:
      return "the feed is too large to read: " + fault.message;
    default:
      return fmt::format("JSON error at byte {}: {}", fault.byte, fault.message);
  }
}

bool names_a_version(const std::string* version) {
  return version != nullptr && (version->starts_with("https://jsonfeed.org/version/") ||
                                version->starts_with("http://jsonfeed.org/version/"));
}

}  // namespace

Result<FeedDocument> parse_json_feed(std::string_view text, const Url* base,
                                     const FeedReadingLimits& limits) {
  JsonReading reading;
  reading.repeated_keys_keep_last = true;
  reading.max_bytes = limits.max_json_tree_bytes;
  // Items are counted as they are read: one past the budget ends the reading (and tells the
  // keeper the feed was cut short), however many more the text holds.
  reading.max_array_elements = limits.max_entries + 1;
  const JsonTree tree = read_json_tree(text, reading);
  if (tree.fault) return fail(describe_fault(*tree.fault));
  const Json& root = tree.value;
  if (!root.is_object() || !names_a_version(text_member(root, "version"))) {
    return fail("not a JSON Feed (no \"version\" of jsonfeed.org)");
  }

  FeedKeeper keeper(limits);
  FeedDocument doc;
  doc.format = FeedDocument::Format::JsonFeed;
  if (const std::string* title = text_member(root, "title")) doc.title = *title;
  if (const std::string* description = text_member(root, "description")) {
    doc.description = *description;
  }
  // The home page and the feed's own address, in the order the document gives them.
  for (const auto& [key, value] : root.items()) {
    if (!value.is_string()) continue;
    if (key == "home_page_url") {
      doc.links.push_back({resolve_link(value.get_ref<const std::string&>(), base), "alternate"});
    } else if (key == "feed_url") {
      doc.links.push_back({resolve_link(value.get_ref<const std::string&>(), base), "self"});
    }
  }
  keeper.fit_feed(doc);

  std::vector<std::size_t> without_authors;
  if (const auto items = root.find("items"); items != root.end() && items->is_array()) {
    for (const Json& item : *items) {
      if (!item.is_object()) continue;
      FeedDocumentEntry entry = read_item(item, base);
      const bool own_authors = !entry.authors.empty();
      if (!keeper.admit(entry)) break;
      if (!own_authors) without_authors.push_back(doc.entries.size());
      doc.entries.push_back(std::move(entry));
    }
  }
  keeper.inherit_authors(doc, without_authors, author_names(root));
  doc.cut_short = keeper.cut_short();
  return doc;
}

}  // namespace doroze::feed_detail
