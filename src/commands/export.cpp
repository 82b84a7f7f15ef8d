#include <optional>
#include <string>

#include "commands/groups.hpp"
#include "formats/export_page.hpp"
#include "main/runtime.hpp"
#include "platform/reveal.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// The standalone page of the document at `path`, in the theme's colours. Print asks for the
// same page; the front end only does something else with it.
Reply export_page(CommandCall& call) {
  const std::string& path = call.text(0);
  const std::optional<std::string> theme_json = call.opt_text(1);
  auto bytes = call.state().runtime->blocking([&] { return read_regular_file(path); });
  if (!bytes) return fail("Failed to read file: " + bytes.error());
  if (auto utf8 = check_utf8(*bytes); !utf8) return fail("UTF-8 decode failed: " + utf8.error());
  std::optional<std::string_view> theme;
  if (theme_json) theme = *theme_json;
  return Json(render_export_page(*bytes, path, theme));
}

}  // namespace

void install_export_commands(CommandRoutes& routes) {
  routes.add("export_html", export_page);
  routes.add("print_document", export_page);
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
