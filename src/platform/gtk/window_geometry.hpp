#pragma once
// A GtkWindow's size, place, monitors and frame, read and changed; main thread only.

#include <gtk/gtk.h>

#include <optional>
#include <utility>
#include <vector>

#include "desktop/window.hpp"
#include "desktop/window_geometry.hpp"
#include "support/result.hpp"

namespace doroze::gtk {

// The monitor the window is on, or the primary one before it is shown.
GdkMonitor* monitor_of(GtkWindow* window);
std::vector<MonitorArea> monitor_areas(GtkWindow* window);

WindowGeometry current_geometry(GtkWindow* window);
void apply_plan(GtkWindow* window, const RestorePlan& plan);

// Everything the page may ask about the window; `dark` is the frame variant last asked for.
WindowSnapshot snapshot_of(GtkWindow* window, bool dark);

PhysicalSize physical_inner_size(GtkWindow* window);

// Resizes to the size asked for, no smaller than `smallest` and no larger than the monitor's
// work area; returns the size the window is about to have.
std::pair<int, int> resize_within_work_area(GtkWindow* window, double width, double height,
                                            std::pair<int, int> smallest);

// Centres the window on its monitor, at `requested` when a size was just asked for.
Result<void> center_on_monitor(GtkWindow* window, std::optional<std::pair<int, int>> requested);

void toggle_maximized(GtkWindow* window);
Result<void> begin_move_drag(GtkWindow* window);

// The frame's variant hint for this window only (X11); the page's colour scheme stays.
void set_frame_variant(GtkWindow* window, bool dark);

}  // namespace doroze::gtk
