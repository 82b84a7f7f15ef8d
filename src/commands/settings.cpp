// The settings commands, the window's appearance and the Claude-docs detection.
#include <any>
#include <utility>

#include "commands/groups.hpp"
#include "config/claude_docs.hpp"
#include "config/config.hpp"
#include "config/config_file.hpp"
#include "config/config_json.hpp"
#include "formats/registry.hpp"

namespace doroze {
namespace {

Reply get_settings_body(CommandCall& call) {
  DorozeConfig copy;
  {
    auto config = call.state().managed.config->lock();
    if (!config) return std::move(config).take_error();
    copy = **config;
  }
  return config_to_json(copy);
}

// The lock is fair, so concurrent calls are applied in the order they asked for it. The record
// in memory changes only once the file holds it: a failed save leaves both as they were.
Reply update_settings_body(CommandCall& call) {
  const DorozeConfig& next = call.record<DorozeConfig>(0);
  auto config = call.state().managed.config->lock();
  if (!config) return std::move(config).take_error();
  if (auto saved = save_config(next); !saved) return std::move(saved).take_error();
  **config = next;
  return Json(nullptr);
}

// The registry never changes after start-up, so it is read without a lock.
Reply list_formats_body(CommandCall& call) {
  Json rows = Json::array();
  for (const FormatInfo& info : format_infos(*call.state().managed.registry)) {
    rows.push_back(to_json(info));
  }
  return rows;
}

// Vibrancy is a feature of another platform's window system; the page sends it only there.
Reply set_vibrancy_body(CommandCall& /*call*/) { return Json(nullptr); }

// Only the exact text "light" gives a light frame; the choice is never handed back to the system.
Reply set_window_theme_body(CommandCall& call) {
  const bool dark = call.text(0) != "light";
  NativeWindow* window = call.window();
  if (window == nullptr) return fail("no window to set the theme of");
  if (auto set = window->set_theme(dark); !set) return std::move(set).take_error();
  return Json(nullptr);
}

Reply detect_claude_docs_body(CommandCall& /*call*/) {
  auto info = detect_claude_docs();
  if (!info) return std::move(info).take_error();
  return claude_docs_json(*info);
}

}  // namespace

void install_settings_commands(CommandRoutes& routes) {
  routes.add_reader("DorozeConfig", [](const Json& value) -> Result<std::any> {
    auto config = read_config(value);
    if (!config) return std::move(config).take_error();
    return std::any(std::move(*config));
  });
  routes.add("get_settings", get_settings_body);
  routes.add("update_settings", update_settings_body);
  routes.add("list_formats", list_formats_body);
  routes.add("set_vibrancy", set_vibrancy_body);
  routes.add("set_window_theme", set_window_theme_body);
  routes.add("detect_claude_docs", detect_claude_docs_body);
}

}  // namespace doroze
