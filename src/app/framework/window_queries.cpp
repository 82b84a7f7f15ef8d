#include "app/framework/window_queries.hpp"

#include <fmt/format.h>

#include <functional>
#include <utility>

#include "app/window/window_state.hpp"

namespace doroze {
namespace {

Json size_json(const PhysicalSize& s) { return Json{{"width", s.width}, {"height", s.height}}; }
Json position_json(int32_t x, int32_t y) { return Json{{"x", x}, {"y", y}}; }

Json monitor_json(const MonitorInfo& m) {
  return Json{{"name", m.name},
              {"size", size_json({m.width, m.height})},
              {"position", position_json(m.x, m.y)},
              {"workArea", Json{{"position", position_json(m.work_x, m.work_y)},
                                {"size", size_json({m.work_width, m.work_height})}}},
              {"scaleFactor", m.scale_factor}};
}

using Query = std::function<Json(const WindowSnapshot&, const Json& args)>;

void add_query(FrameworkCommands& commands, std::string_view command, Query query) {
  commands.add(fmt::format("plugin:window|{}", command),
               [query = std::move(query)](const FrameworkCall& call) -> Result<Json> {
                 if (!call.window) return fail("no window");
                 auto snapshot = call.window->snapshot();
                 if (!snapshot) return fail(snapshot.error());
                 return query(*snapshot, call.args);
               });
}

Json monitor_at(const WindowSnapshot& s, const Json& args) {
  const auto x = args.is_object() ? args.find("x") : args.end();
  const auto y = args.is_object() ? args.find("y") : args.end();
  if (!args.is_object() || x == args.end() || y == args.end() || !x->is_number() ||
      !y->is_number()) {
    return nullptr;
  }
  const double px = x->get<double>(), py = y->get<double>();
  for (const auto& m : s.monitors) {
    if (px >= m.x && py >= m.y && px < m.x + double(m.width) && py < m.y + double(m.height)) {
      return monitor_json(m);
    }
  }
  return nullptr;
}

}  // namespace

void add_window_query_commands(FrameworkCommands& commands) {
  const std::pair<std::string_view, Query> queries[] = {
      {"outer_size", [](const WindowSnapshot& s, const Json&) { return size_json(s.outer); }},
      {"inner_position",
       [](const WindowSnapshot& s, const Json&) { return position_json(s.inner_x, s.inner_y); }},
      {"outer_position",
       [](const WindowSnapshot& s, const Json&) { return position_json(s.outer_x, s.outer_y); }},
      {"title", [](const WindowSnapshot& s, const Json&) { return Json(s.title); }},
      {"theme",
       [](const WindowSnapshot& s, const Json&) { return Json(s.dark ? "dark" : "light"); }},
      {"is_maximized", [](const WindowSnapshot& s, const Json&) { return Json(s.maximized); }},
      {"is_minimized", [](const WindowSnapshot& s, const Json&) { return Json(s.minimized); }},
      {"is_fullscreen", [](const WindowSnapshot& s, const Json&) { return Json(s.fullscreen); }},
      {"is_focused", [](const WindowSnapshot& s, const Json&) { return Json(s.focused); }},
      {"is_visible", [](const WindowSnapshot& s, const Json&) { return Json(s.visible); }},
      {"is_decorated", [](const WindowSnapshot& s, const Json&) { return Json(s.decorated); }},
      {"is_resizable", [](const WindowSnapshot& s, const Json&) { return Json(s.resizable); }},
      {"is_maximizable", [](const WindowSnapshot& s, const Json&) { return Json(s.resizable); }},
      {"is_minimizable", [](const WindowSnapshot&, const Json&) { return Json(true); }},
      {"is_closable", [](const WindowSnapshot&, const Json&) { return Json(true); }},
      {"is_enabled", [](const WindowSnapshot&, const Json&) { return Json(true); }},
      {"is_always_on_top", [](const WindowSnapshot&, const Json&) { return Json(false); }},
      {"cursor_position",
       [](const WindowSnapshot& s, const Json&) { return position_json(s.cursor_x, s.cursor_y); }},
      {"current_monitor",
       [](const WindowSnapshot& s, const Json&) {
         const bool known = s.current_monitor >= 0 &&
                            static_cast<std::size_t>(s.current_monitor) < s.monitors.size();
         return known ? monitor_json(s.monitors[s.current_monitor]) : Json(nullptr);
       }},
      {"primary_monitor",
       [](const WindowSnapshot& s, const Json&) {
         return s.monitors.empty() ? Json(nullptr) : monitor_json(s.monitors.front());
       }},
      {"available_monitors",
       [](const WindowSnapshot& s, const Json&) {
         Json list = Json::array();
         for (const auto& m : s.monitors) list.push_back(monitor_json(m));
         return list;
       }},
      {"monitor_from_point", monitor_at},
  };
  for (const auto& [command, query] : queries) add_query(commands, command, query);

  commands.add("plugin:window|get_all_windows",
               [](const FrameworkCall&) -> Result<Json> { return Json::array({"main"}); });
  commands.add("plugin:window|internal_toggle_maximize",
               [](const FrameworkCall& call) -> Result<Json> {
                 if (!call.window) return fail("no window");
                 if (auto done = call.window->toggle_maximize(); !done) return fail(done.error());
                 return Json(nullptr);
               });

  commands.add("plugin:window-state|filename", [](const FrameworkCall&) -> Result<Json> {
    return Json(window_state_file().filename().string());
  });
  commands.add("plugin:window-state|save_window_state",
               [](const FrameworkCall& call) -> Result<Json> {
                 if (!call.window) return fail("no window");
                 auto geometry = call.window->geometry();
                 if (!geometry) return fail(geometry.error());
                 const auto file = window_state_file();
                 auto states = load_window_states(file);
                 states[call.caller.window_label] = *geometry;
                 if (auto saved = save_window_states(file, states); !saved) {
                   return fail(saved.error());
                 }
                 return Json(nullptr);
               });
  commands.add("plugin:window-state|restore_state", [](const FrameworkCall& call) -> Result<Json> {
    if (!call.window) return fail("no window");
    const auto states = load_window_states(window_state_file());
    const auto saved = states.find(call.caller.window_label);
    if (saved == states.end()) return Json(nullptr);
    auto snapshot = call.window->snapshot();
    if (!snapshot) return fail(snapshot.error());
    std::vector<MonitorArea> areas;
    for (const auto& m : snapshot->monitors) {
      areas.push_back({m.work_x, m.work_y, static_cast<int32_t>(m.work_width),
                       static_cast<int32_t>(m.work_height)});
    }
    if (auto done = call.window->apply_restore(plan_restore(saved->second, areas)); !done) {
      return fail(done.error());
    }
    return Json(nullptr);
  });
}

}  // namespace doroze
