#include "bookmarks/model.hpp"

#include <fmt/format.h>

#include <limits>

namespace doroze {
namespace {

struct KindInfo {
  std::string_view name;
  std::string_view display;
};

constexpr std::array<KindInfo, 8> kKindInfo = {{
    {"Chrome", "Google Chrome"},
    {"Safari", "Safari"},
    {"Firefox", "Firefox"},
    {"Opera", "Opera"},
    {"Arc", "Arc"},
    {"Brave", "Brave"},
    {"Edge", "Microsoft Edge"},
    {"Vivaldi", "Vivaldi"},
}};

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
  return b > std::numeric_limits<std::uint32_t>::max() - a
             ? std::numeric_limits<std::uint32_t>::max()
             : a + b;
}

}  // namespace

std::string_view browser_kind_name(BrowserKind kind) {
  return kKindInfo.at(static_cast<std::size_t>(kind)).name;
}

std::string_view browser_display_name(BrowserKind kind) {
  return kKindInfo.at(static_cast<std::size_t>(kind)).display;
}

std::optional<BrowserKind> browser_kind_from_name(std::string_view name) {
  for (const BrowserKind kind : kAllBrowserKinds) {
    if (browser_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

Result<BrowserKind> read_browser_kind(const Json& value) {
  if (!value.is_string()) {
    return fail(fmt::format("invalid type: {}, expected a browser kind", json_kind(value)));
  }
  const auto& text = value.get_ref<const std::string&>();
  if (auto kind = browser_kind_from_name(text)) return *kind;
  std::string expected;
  for (const BrowserKind kind : kAllBrowserKinds) {
    if (!expected.empty()) expected += ", ";
    expected += fmt::format("`{}`", browser_kind_name(kind));
  }
  return fail(fmt::format("unknown variant {}, expected one of {}", Json(text).dump(), expected));
}

std::uint32_t count_bookmarks(const std::vector<BookmarkNode>& nodes) {
  // Iterative, so a deep tree cannot exhaust the stack.
  std::uint32_t total = 0;
  std::vector<const std::vector<BookmarkNode>*> pending{&nodes};
  while (!pending.empty()) {
    const auto* list = pending.back();
    pending.pop_back();
    for (const BookmarkNode& node : *list) {
      if (const auto* folder = node.folder()) {
        pending.push_back(&folder->children);
      } else {
        total = add_saturating(total, 1);
      }
    }
  }
  return total;
}

BookmarkNode make_folder(std::string name, std::vector<BookmarkNode> children) {
  // Each child folder was made here too, so its count is already that of its subtree; summing
  // those keeps the whole conversion linear in the number of nodes.
  std::uint32_t count = 0;
  for (const BookmarkNode& child : children) {
    const auto* folder = child.folder();
    count = add_saturating(count, folder != nullptr ? folder->count : 1);
  }
  return BookmarkNode{BookmarkFolder{std::move(name), std::move(children), count}};
}

Json to_json(BrowserKind kind) { return std::string(browser_kind_name(kind)); }

Json to_json(const DetectedBrowser& browser) {
  Json out = Json::object();
  out["kind"] = to_json(browser.kind);
  out["name"] = browser.name;
  out["bookmark_path"] = browser.bookmark_path;
  out["enabled"] = browser.enabled;
  return out;
}

Json to_json(const BookmarkNode& node) {
  Json out = Json::object();
  if (const auto* folder = node.folder()) {
    out["type"] = "Folder";
    out["name"] = folder->name;
    out["children"] = to_json(folder->children);
    out["count"] = folder->count;
  } else {
    const auto& mark = std::get<Bookmark>(node.value);
    out["type"] = "Bookmark";
    out["title"] = mark.title;
    out["url"] = mark.url;
    out["added"] = mark.added ? Json(*mark.added) : Json(nullptr);
  }
  return out;
}

Json to_json(const std::vector<BookmarkNode>& nodes) {
  Json out = Json::array();
  for (const BookmarkNode& node : nodes) out.push_back(to_json(node));
  return out;
}

Json to_json(const std::vector<DetectedBrowser>& browsers) {
  Json out = Json::array();
  for (const DetectedBrowser& browser : browsers) out.push_back(to_json(browser));
  return out;
}

}  // namespace doroze
