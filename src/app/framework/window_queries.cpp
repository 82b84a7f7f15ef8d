/*
 * Answers the page's questions about the calling window and its monitors, and saves and restores
 * that window's geometry. Snapshot queries go through add_query, which takes a fresh snapshot per
 * call and hands it to a small reader, so the values in one answer come from one snapshot. The
 * window-state commands share a file keyed by window label: save replaces the caller's entry,
 * restore looks it up and plans the placement against the monitors now present. Bodies added to
 * the routes directly also answer a call that comes from no window.
 */
#include "app/framework/window_queries.hpp"

#include <utility>
#include <vector>

#include "app/window/window_state.hpp"

namespace doroze {
namespace {

using namespace framework;

// The members are filled by position: the monitor itself gives size before position, while its
// work area gives position before size.
Monitor monitor_of(const MonitorInfo& m) {
  return Monitor{m.name,
                 {m.width, m.height},
                 {m.x, m.y},
                 {{m.work_x, m.work_y}, {m.work_width, m.work_height}},
                 m.scale_factor};
}

// Left and top edges belong to a monitor, right and bottom edges do not: with x 0 and width 1920,
// px 1919.5 is inside and px 1920 falls to a neighbour starting there. The sums are made in
// double, so fractional points compare exactly as given. A point in no monitor gives nothing.
std::optional<Monitor> monitor_at(const WindowSnapshot& s, double px, double py) {
  for (const auto& m : s.monitors) {
    if (px >= m.x && py >= m.y && px < m.x + double(m.width) && py < m.y + double(m.height)) {
      return monitor_of(m);
    }
  }
  return std::nullopt;
}

// Answers query Q from one snapshot of the calling window.
template <class Q, class Read>
void add_query(FrameworkRoutes& routes, Read read) {
  add_window_command<Q>(
      routes,
      [read](NativeWindow& window, const Q& call, FrameworkContext&) -> Result<typename Q::Answer> {
        auto snapshot = window.snapshot();
        // A failed snapshot becomes the call's error, and the reader never runs.
        if (!snapshot) return std::move(snapshot).take_error();
        return read(*snapshot, call);
      });
}

// The queries that need only the snapshot.
template <class Q, class Read>
void add_snapshot_query(FrameworkRoutes& routes, Read read) {
  // Naming Q::Answer as the return type lets a reader return a plain value that converts to the
  // answer.
  add_query<Q>(routes,
               [read](const WindowSnapshot& s, const Q&) -> typename Q::Answer { return read(s); });
}

using S = const WindowSnapshot&;

void install_snapshot_queries(FrameworkRoutes& routes) {
  add_snapshot_query<WindowOuterSize>(routes, [](S s) { return s.outer; });
  add_snapshot_query<WindowInnerPosition>(routes, [](S s) {
    return PhysicalPosition{s.inner_x, s.inner_y};
  });
  add_snapshot_query<WindowOuterPosition>(routes, [](S s) {
    return PhysicalPosition{s.outer_x, s.outer_y};
  });
  add_snapshot_query<WindowCursorPosition>(routes, [](S s) {
    return PhysicalPosition{s.cursor_x, s.cursor_y};
  });
  add_snapshot_query<WindowTitle>(routes, [](S s) { return s.title; });
  add_snapshot_query<WindowTheme>(routes,
                                  [](S s) { return std::string(s.dark ? "dark" : "light"); });
  add_snapshot_query<WindowIsMaximized>(routes, [](S s) { return s.maximized; });
  add_snapshot_query<WindowIsMinimized>(routes, [](S s) { return s.minimized; });
  add_snapshot_query<WindowIsFullscreen>(routes, [](S s) { return s.fullscreen; });
  add_snapshot_query<WindowIsFocused>(routes, [](S s) { return s.focused; });
  add_snapshot_query<WindowIsVisible>(routes, [](S s) { return s.visible; });
  add_snapshot_query<WindowIsDecorated>(routes, [](S s) { return s.decorated; });
  add_snapshot_query<WindowIsResizable>(routes, [](S s) { return s.resizable; });
  // Follows the resizable flag, so a window of fixed size also reports that it cannot be
  // maximized.
  add_snapshot_query<WindowIsMaximizable>(routes, [](S s) { return s.resizable; });
  // The constant answers still go through the snapshot, so they fail like the others when there is
  // no window or no snapshot.
  add_snapshot_query<WindowIsMinimizable>(routes, [](S) { return true; });
  add_snapshot_query<WindowIsClosable>(routes, [](S) { return true; });
  add_snapshot_query<WindowIsEnabled>(routes, [](S) { return true; });
  add_snapshot_query<WindowIsAlwaysOnTop>(routes, [](S) { return false; });
  add_snapshot_query<WindowCurrentMonitor>(routes, [](S s) -> std::optional<Monitor> {
    const bool known =
        s.current_monitor >= 0 && static_cast<std::size_t>(s.current_monitor) < s.monitors.size();
    // A negative index, or index 2 with two monitors, answers "no monitor" instead of reading
    // outside the list.
    if (!known) return std::nullopt;
    return monitor_of(s.monitors[s.current_monitor]);
  });
  add_snapshot_query<WindowPrimaryMonitor>(routes, [](S s) -> std::optional<Monitor> {
    if (s.monitors.empty()) return std::nullopt;
    // The primary monitor is taken to be the first of the snapshot's list, so this answer depends
    // on that list's order.
    return monitor_of(s.monitors.front());
  });
  add_snapshot_query<WindowAvailableMonitors>(routes, [](S s) {
    std::vector<Monitor> monitors;
    for (const auto& m : s.monitors) monitors.push_back(monitor_of(m));
    return monitors;
  });
  add_query<WindowMonitorFromPoint>(routes, [](S s, const WindowMonitorFromPoint& point) {
    return monitor_at(s, point.x, point.y);
  });
}

void install_window_state_commands(FrameworkRoutes& routes) {
  routes.add<WindowStateFilename>(
      [](const WindowStateFilename&, FrameworkContext&) -> Result<std::string> {
        return window_state_file().filename().string();
      });
  add_window_command<WindowStateSave>(
      routes,
      [](NativeWindow& window, const WindowStateSave&, FrameworkContext& context) -> Result<void> {
        // Geometry is read before the file is touched, so a failure here leaves the saved states
        // as they were.
        auto geometry = window.geometry();
        if (!geometry) return std::move(geometry).take_error();
        const auto file = window_state_file();
        // The whole map is loaded and written back, which keeps the entries of other labels.
        auto states = load_window_states(file);
        states[context.caller.window_label] = *geometry;
        return save_window_states(file, states);
      });
  add_window_command<WindowStateRestore>(
      routes,
      [](NativeWindow& window, const WindowStateRestore&,
         FrameworkContext& context) -> Result<void> {
        const auto states = load_window_states(window_state_file());
        const auto saved = states.find(context.caller.window_label);
        // Nothing saved under this label counts as success, and the window stays where it is.
        if (saved == states.end()) return {};
        auto snapshot = window.snapshot();
        if (!snapshot) return std::move(snapshot).take_error();
        std::vector<MonitorArea> areas;
        for (const auto& m : snapshot->monitors) {
          // Planning gets the work areas, not the full monitor bounds; the casts are there because
          // the area takes signed sizes.
          areas.push_back({m.work_x, m.work_y, static_cast<int32_t>(m.work_width),
                           static_cast<int32_t>(m.work_height)});
        }
        return window.apply_restore(plan_restore(saved->second, areas));
      });
}

}  // namespace

void install_window_query_commands(FrameworkRoutes& routes) {
  install_snapshot_queries(routes);
  routes.add<WindowGetAllWindows>(
      [](const WindowGetAllWindows&, FrameworkContext&) -> Result<std::vector<std::string>> {
        return std::vector<std::string>{"main"};
      });
  install_window_state_commands(routes);
}

}  // namespace doroze
