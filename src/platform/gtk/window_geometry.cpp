/*
 * Reads a GtkWindow's size, place and monitors from GTK and GDK and sends changes back as requests
 * to the toolkit. Nothing is kept between calls, so each function sees what GTK knows at that
 * moment. Restoring, resizing and centring work in logical pixels, while the snapshot and the
 * physical size multiply by the integer scale factor. A caller that resizes and then centres
 * should pass the returned size on to the centring.
 */
#include "platform/gtk/window_geometry.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/window/window_state.hpp"

namespace doroze::gtk {

// A GdkWindow exists only once the widget is realized, hence the two ways. The result can be null
// when the display names no primary monitor; it belongs to the display, so callers must not
// unreference it.
GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr) return gdk_display_get_monitor_at_window(display, gdk_window);
  return gdk_display_get_primary_monitor(display);
}

// Logical pixels in GDK's index order, so an index here need not match one in the snapshot's list,
// which puts the primary monitor first.
std::vector<MonitorArea> monitor_areas(GtkWindow* window) {
  std::vector<MonitorArea> areas;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle r;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &r);
    areas.push_back({r.x, r.y, r.width, r.height});
  }
  return areas;
}

WindowGeometry current_geometry(GtkWindow* window) {
  WindowGeometry g;
  gtk_window_get_size(window, &g.width, &g.height);
  gtk_window_get_position(window, &g.x, &g.y);
  g.maximized = gtk_window_is_maximized(window);
  g.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  g.decorated = gtk_window_get_decorated(window);
  return g;
}

void apply_plan(GtkWindow* window, const RestorePlan& plan) {
  if (plan.size) {
    // The default size counts only until the window is first shown, so a realized window needs a
    // real resize.
    if (gtk_widget_get_realized(GTK_WIDGET(window))) {
      gtk_window_resize(window, plan.size->first, plan.size->second);
    } else {
      gtk_window_set_default_size(window, plan.size->first, plan.size->second);
    }
  }
  if (plan.position) gtk_window_move(window, plan.position->first, plan.position->second);
  // Comes last, so that the size and position above are asked for the normal state the window
  // returns to.
  if (plan.maximized) gtk_window_maximize(window);
}

WindowSnapshot snapshot_of(GtkWindow* window, bool dark) {
  WindowSnapshot s;
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);
  s.scale_factor = scale;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_get_position(window, &x, &y);
  s.inner = {static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
  // These values stand only while there is no GdkWindow; minimized and fullscreen then keep their
  // defaults.
  s.outer = s.inner;
  s.outer_x = s.inner_x = x * scale;
  s.outer_y = s.inner_y = y * scale;
  if (GdkWindow* gdk_window = gtk_widget_get_window(widget); gdk_window != nullptr) {
    GdkRectangle frame;
    // The frame extents take in the window manager's title bar and border, while the origin is
    // that of the content. With the frame at y 100, a title bar of 30 and scale 2, outer_y is 200
    // and inner_y is 260.
    gdk_window_get_frame_extents(gdk_window, &frame);
    s.outer = {static_cast<uint32_t>(frame.width * scale),
               static_cast<uint32_t>(frame.height * scale)};
    s.outer_x = frame.x * scale;
    s.outer_y = frame.y * scale;
    int ox = 0, oy = 0;
    gdk_window_get_origin(gdk_window, &ox, &oy);
    s.inner_x = ox * scale;
    s.inner_y = oy * scale;
    const auto state = gdk_window_get_state(gdk_window);
    s.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  const char* title = gtk_window_get_title(window);
  s.title = title != nullptr ? title : "";
  s.dark = dark;
  s.maximized = gtk_window_is_maximized(window);
  s.focused = gtk_window_is_active(window);
  s.visible = gtk_widget_get_visible(widget);
  s.decorated = gtk_window_get_decorated(window);
  s.resizable = gtk_window_get_resizable(window);

  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* current = monitor_of(window);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  std::vector<GdkMonitor*> order;
  if (primary != nullptr) order.push_back(primary);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    if (m != primary) order.push_back(m);
  }
  for (GdkMonitor* m : order) {
    GdkRectangle geometry, work;
    gdk_monitor_get_geometry(m, &geometry);
    gdk_monitor_get_workarea(m, &work);
    // A monitor is scaled by its own factor, which can differ from the window's.
    const int f = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    // Taken before the push, so the count so far is this monitor's index. When none matches,
    // current_monitor keeps its default.
    if (m == current) s.current_monitor = static_cast<int>(s.monitors.size());
    s.monitors.push_back(MonitorInfo{
        model != nullptr ? model : "", geometry.x * f, geometry.y * f,
        static_cast<uint32_t>(geometry.width * f), static_cast<uint32_t>(geometry.height * f),
        work.x * f, work.y * f, static_cast<uint32_t>(work.width * f),
        static_cast<uint32_t>(work.height * f), static_cast<double>(f)});
  }
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer != nullptr) {
    gdk_device_get_position(pointer, nullptr, &s.cursor_x, &s.cursor_y);
    s.cursor_x *= scale;
    s.cursor_y *= scale;
  }
  return s;
}

PhysicalSize physical_inner_size(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return PhysicalSize{static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
}

std::pair<int, int> resize_within_work_area(GtkWindow* window, double width, double height,
                                            std::pair<int, int> smallest) {
  // No larger than the monitor's work area: a window the page's process cannot draw ends it.
  const auto pixels = [](double v) {
    // Clamping before the cast keeps the conversion to int defined for huge values; adding 0.5
    // rounds, so 799.6 becomes 800. Negative, infinite and NaN sizes give 0, which the minimum
    // below then raises.
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0, double{1 << 20}) + 0.5) : 0;
  };
  int w = std::max(smallest.first, pixels(width));
  int h = std::max(smallest.second, pixels(height));
  if (GdkMonitor* monitor = monitor_of(window); monitor != nullptr) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // Runs after the minimum, and the result is not raised to it again. Without a monitor only the
    // minimum applies.
    std::tie(w, h) = fit_to_area({w, h}, {area.x, area.y, area.width, area.height});
  }
  gtk_window_resize(window, w, h);
  return {w, h};
}

Result<void> center_on_monitor(GtkWindow* window, std::optional<std::pair<int, int>> requested) {
  GdkMonitor* monitor = monitor_of(window);
  if (monitor == nullptr) return fail("the window is on no monitor");
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  // A size asked for just before is what the window is about to have; the size GTK reports
  // is still the old one until the display server has applied it.
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  if (requested) std::tie(width, height) = *requested;
  // Counts from the work area's own corner: for an area at x 1920 that is 1920 wide, a window of
  // 800 goes to 1920 + 560 = 2480. A window larger than the area gets a negative offset and
  // overhangs both sides.
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return {};
}

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

Result<void> begin_move_drag(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return fail("no pointer to drag with");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the primary mouse button. No input event is at hand, so GDK_CURRENT_TIME takes the
  // place of its timestamp. Success means only that the move was asked for.
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
  return {};
}

void set_frame_variant(GtkWindow* window, bool dark) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized, or on another backend such as Wayland, the call does nothing
  // and the variant is not remembered.
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    gdk_x11_window_set_theme_variant(gdk_window, const_cast<char*>(dark ? "dark" : "light"));
  }
}

}  // namespace doroze::gtk
