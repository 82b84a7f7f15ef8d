/*
 * Binds the two bookmark commands to the functions that find the browsers and read one browser's
 * bookmarks; neither body uses its CommandContext, so the arguments alone decide a call.
 */
#include "commands/bookmarks.hpp"

#include "bookmarks/detect.hpp"
#include "bookmarks/model.hpp"
#include "bookmarks/parsers/read.hpp"
#include "commands/groups.hpp"

namespace doroze {

using namespace commands;

void install_bookmarks_commands(CommandRoutes& routes) {
  routes.add<DetectBrowsers>(
      [](const DetectBrowsers&, CommandContext&) -> Result<std::vector<DetectedBrowser>> {
        return find_browsers();
      });
  routes.add<GetBookmarks>([](const GetBookmarks& args, CommandContext&) {
    return read_bookmarks(args.kind, args.path);
  });
}

}  // namespace doroze
