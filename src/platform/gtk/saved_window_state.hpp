#pragma once
// The window's size and place kept across runs, under its label: restored before it is shown,
// written once they have stopped changing (so a program that is killed reopens as it was) and
// when the window is closed. Main thread only.

#include <gtk/gtk.h>

#include <list>
#include <optional>
#include <string>

#include "desktop/window_geometry.hpp"
#include "platform/gtk/glib_handles.hpp"

namespace doroze::gtk {

class SavedWindowState {
 public:
  SavedWindowState(GtkWindow* window, std::string label);
  SavedWindowState(const SavedWindowState&) = delete;
  SavedWindowState& operator=(const SavedWindowState&) = delete;

  // Applies the geometry saved for the label, fitted to today's monitors.
  void restore();
  // Saves from now on, as the window changes and when it is closed.
  void watch();

 private:
  static gboolean on_change(GtkWidget*, GdkEvent*, SavedWindowState* self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, SavedWindowState* self);
  void save();

  WeakPointer<GtkWindow> window_;
  std::string label_;
  Debounce save_later_{500};
  // The last geometry written is not written again.
  std::optional<WindowGeometry> saved_;
  // Declared last, so they are disconnected first.
  std::list<SignalConnection> connections_;
};

}  // namespace doroze::gtk
