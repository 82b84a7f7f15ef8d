/*
 * Turns the bytes of a property list into a tree of bookmark nodes. read_safari_bookmarks reads
 * the file, sizes a budget from its length, checks the shape, and only then parses and walks the
 * root's children. nodes_of and safari_bookmark_node call each other, one level of folders per
 * round, and share that one budget by reference. Entries that cannot be used are dropped without
 * an error, so the budget is looked at again after the walk.
 */
#include "bookmarks/parsers/safari.hpp"

#include <fmt/format.h>

#include <memory>
#include <string_view>

#include "bookmarks/parsers/plist_shape.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

struct PlistFree {
  void operator()(void* value) const { plist_free(static_cast<plist_t>(value)); }
};
using PlistOwner = std::unique_ptr<void, PlistFree>;

// Accepting null here lets lookups be chained: a missing key becomes a null value, which then
// fails the next type test.
bool is(plist_t value, plist_type type) {
  return value != nullptr && plist_get_node_type(value) == type;
}

plist_t entry(plist_t dict, const char* key) {
  return is(dict, PLIST_DICT) ? plist_dict_get_item(dict, key) : nullptr;
}

// A string value as valid UTF-8: the file may hold any bytes, and the reply must be text.
std::optional<std::string> string_of(plist_t value) {
  if (!is(value, PLIST_STRING)) return std::nullopt;
  std::uint64_t length = 0;
  const char* bytes = plist_get_string_ptr(value, &length);
  // A string node without bytes still counts as present, so it gives an empty string and the
  // callers' fallbacks do not apply.
  if (bytes == nullptr) return std::string();
  return lossy_utf8(std::string_view(bytes, length));
}

std::vector<BookmarkNode> nodes_of(plist_t children, BookmarkBudget& budget) {
  std::vector<BookmarkNode> nodes;
  if (!is(children, PLIST_ARRAY)) return nodes;
  const std::uint32_t size = plist_array_get_size(children);
  for (std::uint32_t i = 0; i < size; ++i) {
    // A skipped child leaves no gap; the remaining siblings keep their order.
    if (auto node = safari_bookmark_node(plist_array_get_item(children, i), budget)) {
      nodes.push_back(std::move(*node));
    }
  }
  return nodes;
}

}  // namespace

std::optional<BookmarkNode> safari_bookmark_node(plist_t value, BookmarkBudget& budget) {
  if (!is(value, PLIST_DICT) || budget.spent()) return std::nullopt;
  const auto type = string_of(entry(value, "WebBookmarkType"));
  // An absent or non-string type is an empty optional, which equals neither literal and falls
  // through to the final return.
  if (type == "WebBookmarkTypeList") {
    std::string name = string_of(entry(value, "Title")).value_or("Untitled");
    // The folder is charged before its children are visited, and its name is measured before the
    // move below empties it.
    if (!budget.charge_node(name.size())) return std::nullopt;
    return make_folder(std::move(name), nodes_of(entry(value, "Children"), budget));
  }
  if (type == "WebBookmarkTypeLeaf") {
    auto url = string_of(entry(value, "URLString"));
    if (!url) return std::nullopt;
    // Only a missing or non-string title falls back to the URL. The URL is then stored twice and
    // charged twice: 20 bytes of it cost 40.
    std::string title = string_of(entry(entry(value, "URIDictionary"), "title")).value_or(*url);
    if (!budget.charge_node(title.size() + url->size())) return std::nullopt;
    return BookmarkNode{Bookmark{std::move(title), std::move(*url), std::nullopt}};
  }
  return std::nullopt;
}

Result<std::vector<BookmarkNode>> read_safari_bookmarks(const std::string& path,
                                                        const BookmarkBudgetRule& rule) {
  auto bytes = read_regular_file(path);
  if (!bytes) return fail(fmt::format("Failed to read Safari plist: {}", bytes.error()));
  BookmarkBudget budget(rule.bytes_for(bytes->size()));
  // The library recurses per level and cannot be told a limit, so the shape is checked first.
  if (auto shape = check_plist_shape(*bytes, budget.limit()); !shape) {
    return fail(fmt::format("Failed to read Safari plist: {}", shape.error()));
  }
  plist_t parsed = nullptr;
  plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &parsed);
  // Owns the whole tree until return. The values handed out by the lookups below are borrowed from
  // it and must not be freed separately.
  const PlistOwner root(parsed);
  if (parsed == nullptr) {
    return fail("Failed to read Safari plist: the file is not a valid property list");
  }
  if (!is(parsed, PLIST_DICT)) return fail("Safari plist root is not a dictionary");
  plist_t children = plist_dict_get_item(parsed, "Children");
  if (!is(children, PLIST_ARRAY)) return fail("No Children key at Safari plist root");
  auto nodes = nodes_of(children, budget);
  // Running out of budget merely drops nodes during the walk, so without this test a truncated
  // tree would pass for a complete one.
  if (budget.spent()) {
    return fail(fmt::format("Failed to read Safari plist: {}", budget.spent_text()));
  }
  return nodes;
}

}  // namespace doroze
