#include "commands/export.hpp"

#include <optional>
#include <string>

#include "commands/groups.hpp"
#include "desktop/services.hpp"
#include "formats/export_page.hpp"
#include "support/files.hpp"
#include "support/task_runner.hpp"
#include "support/utf8.hpp"

namespace doroze {

using namespace commands;

namespace {

// The standalone page of the document at `path`, in the theme's colours. Print asks for the
// same page; the front end only does something else with it.
Result<std::string> export_page(const std::string& path,
                                const std::optional<std::string>& theme_json,
                                CommandContext& context) {
  auto bytes = context.state().runtime->blocking([&] { return read_regular_file(path); });
  if (!bytes) return fail("Failed to read file: " + bytes.error());
  if (auto utf8 = check_utf8(*bytes); !utf8) return fail("UTF-8 decode failed: " + utf8.error());
  std::optional<std::string_view> theme;
  if (theme_json) theme = *theme_json;
  return render_export_page(*bytes, path, theme);
}

}  // namespace

void install_export_commands(CommandRoutes& routes) {
  routes.add<ExportHtml>([](const ExportHtml& args, CommandContext& context) {
    return export_page(args.path, args.theme_json, context);
  });
  routes.add<PrintDocument>([](const PrintDocument& args, CommandContext& context) {
    return export_page(args.path, args.theme_json, context);
  });
  routes.add<RevealInFinder>(
      [](const RevealInFinder& args, CommandContext& context) -> Result<void> {
        const std::shared_ptr<PlatformServices>& desktop = context.state().platform;
        auto shown = desktop ? desktop->reveal(args.path) : PlatformServices().reveal(args.path);
        if (!shown) return fail("Failed to reveal in Explorer: " + shown.error());
        return {};
      });
  routes.add<ExportEpub>([](const ExportEpub&, CommandContext&) -> Result<std::string> {
    return fail("ePub export coming soon");
  });
  routes.add<ExportDoroze>([](const ExportDoroze&, CommandContext&) -> Result<std::string> {
    return fail(".doroze export coming soon");
  });
}

}  // namespace doroze
