#include "bookmarks/detect.hpp"
#include "bookmarks/model.hpp"
#include "bookmarks/read.hpp"
#include "commands/groups.hpp"

namespace doroze {
namespace {

constexpr std::size_t kKindArg = 0;
constexpr std::size_t kPathArg = 1;

}  // namespace

void install_bookmarks_commands(CommandRoutes& routes) {
  routes.add_reader("BrowserKind", [](const Json& value) -> Result<std::any> {
    auto kind = read_browser_kind(value);
    if (!kind) return std::move(kind).take_error();
    return std::any(*kind);
  });

  routes.add("detect_browsers", [](CommandCall&) -> Reply { return to_json(find_browsers()); });

  routes.add("get_bookmarks", [](CommandCall& call) -> Reply {
    auto nodes = read_bookmarks(call.record<BrowserKind>(kKindArg), call.text(kPathArg));
    if (!nodes) return std::move(nodes).take_error();
    return to_json(*nodes);
  });
}

}  // namespace doroze
