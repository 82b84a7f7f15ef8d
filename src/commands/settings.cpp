// The settings commands, the window's appearance and the Claude-docs detection.
#include "commands/settings.hpp"

#include <utility>

#include "commands/groups.hpp"
#include "config/claude_docs.hpp"
#include "config/config.hpp"
#include "config/config_file.hpp"
#include "formats/registry.hpp"

namespace doroze {

using namespace commands;

namespace {

Result<DorozeConfig> get_settings_body(const GetSettings&, CommandContext& context) {
  auto config = context.state().managed.config->lock();
  if (!config) return std::move(config).take_error();
  return DorozeConfig(**config);
}

// The lock is fair, so concurrent calls are applied in the order they asked for it. The record
// in memory changes only once the file holds it: a failed save leaves both as they were.
Result<void> update_settings_body(const UpdateSettings& args, CommandContext& context) {
  auto config = context.state().managed.config->lock();
  if (!config) return std::move(config).take_error();
  if (auto saved = save_config(args.new_config); !saved) return saved;
  **config = args.new_config;
  return {};
}

// The registry never changes after start-up, so it is read without a lock.
Result<std::vector<FormatInfo>> list_formats_body(const ListFormats&, CommandContext& context) {
  return format_infos(*context.state().managed.registry);
}

// Vibrancy is a feature of another platform's window system; the page sends it only there.
Result<void> set_vibrancy_body(const SetVibrancy&, CommandContext&) { return {}; }

// Only the exact text "light" gives a light frame; the choice is never handed back to the system.
Result<void> set_window_theme_body(const SetWindowTheme& args, CommandContext& context) {
  const bool dark = args.mode != "light";
  NativeWindow* window = context.window();
  if (window == nullptr) return fail("no window to set the theme of");
  return window->set_theme(dark);
}

Result<ClaudeDocsInfo> detect_claude_docs_body(const DetectClaudeDocs&, CommandContext&) {
  return detect_claude_docs();
}

}  // namespace

void install_settings_commands(CommandRoutes& routes) {
  routes.add<GetSettings>(get_settings_body);
  routes.add<UpdateSettings>(update_settings_body);
  routes.add<ListFormats>(list_formats_body);
  routes.add<SetVibrancy>(set_vibrancy_body);
  routes.add<SetWindowTheme>(set_window_theme_body);
  routes.add<DetectClaudeDocs>(detect_claude_docs_body);
}

}  // namespace doroze
