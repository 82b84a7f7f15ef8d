#include "commands/groups.hpp"
#include "platform/reveal.hpp"

namespace doroze {

void install_export_commands(CommandRoutes& routes) {
  routes.add("reveal_in_finder", [](CommandCall& call) -> Reply {
    auto shown = reveal_in_file_manager(call.text(0));
    if (!shown) return fail("Failed to reveal in Explorer: " + shown.error());
    return Json(nullptr);
  });
  routes.add("export_epub", [](CommandCall&) -> Reply { return fail("ePub export coming soon"); });
  routes.add("export_doroze",
             [](CommandCall&) -> Reply { return fail(".doroze export coming soon"); });
}

}  // namespace doroze
