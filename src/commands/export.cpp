#include "commands/export.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "commands/groups.hpp"
#include "desktop/services.hpp"
#include "feeds/manager.hpp"
#include "formats/export_page.hpp"
#include "support/files.hpp"
#include "support/task_runner.hpp"
#include "support/utf8.hpp"

namespace doroze {

using namespace commands;

namespace {

namespace fs = std::filesystem;

// Whether `path` names something below `folder`, both absolute and without "." or "..".
bool lies_below(const fs::path& path, const fs::path& folder) {
  const fs::path rest = path.lexically_relative(folder);
  return !rest.empty() && rest != "." && *rest.begin() != "..";
}

// Whether the document at `path` lies in the feed store: its text came from the web, so its
// page may embed only pictures of its own folder. The path as written and the file it names are
// both judged, against the store's folder as written and as it really is, so neither a ".." nor
// a link into or out of the store passes a stored article for an ordinary document.
bool in_feed_store(const fs::path& path, const fs::path& store) {
  std::error_code error;
  const fs::path plain = fs::absolute(path, error).lexically_normal();
  const fs::path plain_store = fs::absolute(store, error).lexically_normal();
  const fs::path real = fs::weakly_canonical(path, error);
  const fs::path real_store = fs::weakly_canonical(store, error);
  if (lies_below(plain, plain_store) || lies_below(plain, real_store)) return true;
  return !real.empty() && (lies_below(real, real_store) || lies_below(real, plain_store));
}

// The standalone page of the document at `path`, in the theme's colours. Print asks for the
// same page; the front end only does something else with it.
Result<std::string> export_page(const std::string& path,
                                const std::optional<std::string>& theme_json,
                                CommandContext& context) {
  const std::shared_ptr<FeedManager>& feeds = context.state().managed.manager;
  PagePictures pictures = PagePictures::Any;
  auto bytes = context.state().runtime->blocking([&]() -> Result<std::string> {
    auto read = read_regular_file(path);
    if (read && feeds && in_feed_store(path, feeds->dir())) pictures = PagePictures::OwnFolder;
    return read;
  });
  if (!bytes) return fail("Failed to read file: " + bytes.error());
  if (auto utf8 = check_utf8(*bytes); !utf8) return fail("UTF-8 decode failed: " + utf8.error());
  std::optional<std::string_view> theme;
  if (theme_json) theme = *theme_json;
  return render_export_page(*bytes, path, theme, pictures);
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
