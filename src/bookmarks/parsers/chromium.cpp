/*
 * Turns the JSON bookmark file of a Chromium-family browser into the program's bookmark nodes.
 * read_chromium_bookmarks reads the bytes, requires valid UTF-8, parses them and then converts the
 * fixed roots one after another through the recursive chromium_bookmark_node. One BookmarkBudget
 * is shared by that whole conversion, while the parser is given the same limit as a plain number
 * and counts on its own. The budget has to be sized from the file before the parse, and asked
 * again after the last root.
 */
#include "bookmarks/parsers/chromium.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>

#include "support/files.hpp"
#include "support/time_text.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// Microseconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochOffsetMicros = 11644473600000000;

// The years a converted date may fall in; a date outside them is kept as it was written.
constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

// `member` is the key looked up under `roots`; `name` becomes the folder's title in place of the
// one the file gives.
struct ChromiumRoot {
  std::string_view member;
  std::string_view name;
};

// The order here is the order of the folders in the result.
constexpr std::array<ChromiumRoot, 3> kRoots = {{
    {"bookmark_bar", "Bookmarks Bar"},
    {"other", "Other Bookmarks"},
    {"synced", "Mobile Bookmarks"},
}};

struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Line and column (1-based) of the byte at `offset`, counting columns in bytes.
Place place_of(std::string_view text, std::size_t offset) {
  Place place;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

// A missing key and a value that is no object both give null, so callers need a single check. The
// pointer refers into `value` and must not outlive it.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// std::from_chars takes a minus but no plus, so one leading plus is removed first; the second sign
// test keeps "+-5" from being read as -5. Empty text, trailing characters ("12x") and values
// beyond 64 bits give nothing.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

Result<Json> parse_bookmark_json(std::string_view text, std::size_t max_bytes) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return fail("expected value at line 1 column 1");
  // The browser keeps the last value of a repeated key, and so does this reading.
  JsonTree tree =
      read_json_tree(text, JsonReading{.repeated_keys_keep_last = true, .max_bytes = max_bytes});
  if (!tree.fault) return std::move(tree.value);
  // The library's own messages quote the text they read; only the place is reported.
  const Place at = place_of(text, tree.fault->byte);
  switch (tree.fault->kind) {
    case JsonFault::Kind::kTooDeep:
      return fail(fmt::format("recursion limit exceeded at line {} column {}", at.line, at.column));
    case JsonFault::Kind::kNumberRange:
      return fail("number out of range");
    case JsonFault::Kind::kTooLarge:
      // This budget is made only for its wording, since the function receives the limit and not
      // the caller's budget.
      return fail(BookmarkBudget(max_bytes).spent_text());
    default:
      return fail(fmt::format("syntax error at line {} column {}", at.line, at.column));
  }
}

std::optional<std::string> chromium_added(const Json* date_added) {
  if (date_added == nullptr || !date_added->is_string()) return std::nullopt;
  const auto& raw = date_added->get_ref<const std::string&>();
  const auto micros = parse_i64(raw);
  if (!micros) return raw;
  // Wrapping subtraction, done on unsigned values so that it is defined for every input.
  const auto since_1970 = static_cast<std::int64_t>(static_cast<std::uint64_t>(*micros) -
                                                    static_cast<std::uint64_t>(kEpochOffsetMicros));
  // For example, 11644473601500000 leaves 1500000 microseconds, so 1 second and
  // "1970-01-01T00:00:01Z"; half a second before 1970 becomes 0, not -1.
  const std::int64_t seconds = since_1970 / 1000000;  // truncated toward zero
  const std::int64_t year = civil_time(seconds).year;
  if (year < kMinYear || year > kMaxYear) return raw;
  return rfc3339_utc(seconds);
}

std::optional<BookmarkNode> chromium_bookmark_node(const Json& node,
                                                   std::optional<std::string_view> display_name,
                                                   BookmarkBudget& budget) {
  const Json* type = member(node, "type");
  if (type == nullptr || !type->is_string() || budget.spent()) return std::nullopt;
  std::string name;
  if (display_name) {
    name = *display_name;
  } else if (const Json* own = member(node, "name"); own != nullptr && own->is_string()) {
    name = own->get<std::string>();
  }
  const auto& kind = type->get_ref<const std::string&>();
  if (kind == "folder") {
    // Charged before the children are visited, so a budget that runs out here stops the descent.
    if (!budget.charge_node(name.size())) return std::nullopt;
    std::vector<BookmarkNode> children;
    if (const Json* list = member(node, "children"); list != nullptr && list->is_array()) {
      for (const Json& child : *list) {
        // A child that forms no node is dropped and its siblings stay. The display name is not
        // handed down, so children keep their own names.
        if (auto converted = chromium_bookmark_node(child, std::nullopt, budget)) {
          children.push_back(std::move(*converted));
        }
      }
    }
    return make_folder(std::move(name), std::move(children));
  }
  if (kind == "url") {
    // A missing or non-string address leaves this empty, and the bookmark is still built.
    std::string url;
    if (const Json* link = member(node, "url"); link != nullptr && link->is_string()) {
      url = link->get<std::string>();
    }
    auto added = chromium_added(member(node, "date_added"));
    // The charge waits for the date conversion, because the length of the resulting text is part
    // of it.
    if (!budget.charge_node(name.size() + url.size() + (added ? added->size() : 0))) {
      return std::nullopt;
    }
    return BookmarkNode{Bookmark{std::move(name), std::move(url), std::move(added)}};
  }
  return std::nullopt;
}

Result<std::vector<BookmarkNode>> read_chromium_bookmarks(const std::string& path,
                                                          const BookmarkBudgetRule& rule) {
  auto bytes = read_regular_file(path);
  if (!bytes) return fail(fmt::format("Failed to read bookmarks: {}", bytes.error()));
  if (auto utf8 = check_utf8(*bytes); !utf8) {
    return fail(fmt::format("Failed to read bookmarks: stream did not contain valid UTF-8 ({})",
                            utf8.error()));
  }
  BookmarkBudget budget(rule.bytes_for(bytes->size()));
  auto document = parse_bookmark_json(*bytes, budget.limit());
  if (!document) return fail(fmt::format("Failed to parse JSON: {}", document.error()));
  const Json* roots = member(*document, "roots");
  // A `roots` value that is no object passes this test; member() then finds nothing in it and the
  // result is an empty list.
  if (roots == nullptr) return fail("No 'roots' key in bookmarks file");
  std::vector<BookmarkNode> result;
  for (const ChromiumRoot& root : kRoots) {
    const Json* node = member(*roots, root.member);
    if (node == nullptr) continue;
    if (auto converted = chromium_bookmark_node(*node, root.name, budget)) {
      result.push_back(std::move(*converted));
    }
  }
  // A spent budget and an unusable node both come back as nothing, so only this check keeps a
  // shortened tree from passing for the whole one.
  if (budget.spent()) return fail(fmt::format("Failed to read bookmarks: {}", budget.spent_text()));
  return result;
}

}  // namespace doroze
