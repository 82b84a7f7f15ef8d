/*
 * Carries one window's geometry between the state file and the screen. restore() reads the entry
 * for the label; after watch(), moves, resizes and state changes go through the debounce to
 * save(), while closing saves at once.
 */
#include "platform/gtk/saved_window_state.hpp"

#include <iostream>

#include "app/window/window_state.hpp"
#include "platform/gtk/signal_connect.hpp"
#include "platform/gtk/window_geometry.hpp"

namespace doroze::gtk {

SavedWindowState::SavedWindowState(GtkWindow* window, std::string label)
    : window_(window), label_(std::move(label)) {}

void SavedWindowState::restore() {
  if (window_ == nullptr) return;
  const auto states = load_window_states(window_state_file());
  const auto it = states.find(label_);
  // With no entry for the label, the window keeps the geometry it has.
  if (it == states.end()) return;
  apply_plan(window_, plan_restore(it->second, monitor_areas(window_)));
}

void SavedWindowState::watch() {
  connections_.push_back(connect_signal(window_.get(), "delete-event", on_delete, this));
  connections_.push_back(connect_signal(window_.get(), "configure-event", on_change, this));
  connections_.push_back(connect_signal(window_.get(), "window-state-event", on_change, this));
}

gboolean SavedWindowState::on_change(GtkWidget*, GdkEvent*, SavedWindowState* self) {
  self->save_later_.call([self] { self->save(); });
  return FALSE;
}

gboolean SavedWindowState::on_delete(GtkWidget*, GdkEvent*, SavedWindowState* self) {
  // The pending save is replaced by one made now, while the window still exists; FALSE then lets
  // the close go on.
  self->save_later_.cancel();
  self->save();
  return FALSE;
}

void SavedWindowState::save() {
  if (window_ == nullptr) return;
  const WindowGeometry geometry = current_geometry(window_);
  // Empty until the first successful write, so that save is not skipped even if nothing has
  // changed since restore().
  if (saved_ == geometry) return;
  const auto file = window_state_file();
  // Read afresh, so the entries of other labels are written back with this one.
  auto states = load_window_states(file);
  states[label_] = geometry;
  if (auto saved = save_window_states(file, states); !saved) {
    std::cerr << "Failed to save the window state: " << saved.error() << "\n";
    return;
  }
  saved_ = geometry;
}

}  // namespace doroze::gtk
