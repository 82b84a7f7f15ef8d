#pragma once
// The main window: one GtkWindow holding one WebKitWebView with the page from the app origin,
// and the page started again when its process ends. Its parts have files of their own: the
// page's calls (page_bridge.*), what the view may load (page_policy.*), the window's geometry
// (window_geometry.*) and its saved size and place (saved_window_state.*).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/identity/app_identity.hpp"
#include "app/ipc/call_router.hpp"
#include "app/window/page_restarts.hpp"
#include "desktop/services.hpp"
#include "desktop/window.hpp"
#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/page_bridge.hpp"
#include "platform/gtk/page_events.hpp"
#include "platform/gtk/page_policy.hpp"
#include "platform/gtk/saved_window_state.hpp"

namespace doroze::gtk {

class MainWindow final : public NativeWindow, public std::enable_shared_from_this<MainWindow> {
 public:
  // Main thread. The window is created but neither shown nor loaded yet. A view controlled by
  // automation can only be marked so when it is built.
  MainWindow(const AppContext& context, std::shared_ptr<PlatformServices> services,
             WebKitWebContext* web_context, WebKitHardwareAccelerationPolicy acceleration,
             bool controlled_by_automation = false);

  // Wires the page's events to `events`, shows the window and starts loading the start page.
  // The page's calls wait in the event loop until `serve`. Main thread.
  void open(std::shared_ptr<PageEvents> events);
  // Answers the page's calls through `router` from now on. Main thread, before the event loop.
  void serve(std::shared_ptr<const CallRouter> router);

  GtkWindow* gtk_window() const { return window_.get(); }
  WebKitWebView* web_view() const { return view_.get(); }

  // NativeWindow: callable from any thread.
  Result<void> set_theme(bool dark) override;
  Result<void> set_vibrancy(bool enabled) override;
  Result<PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  Result<void> set_size(double width, double height) override;
  Result<void> center() override;
  Result<void> start_dragging() override;
  Result<void> toggle_maximize() override;
  Result<WindowSnapshot> snapshot() override;
  Result<WindowGeometry> geometry() override;
  Result<void> apply_restore(const RestorePlan& plan) override;

 private:
  static gboolean on_configure(GtkWidget*, GdkEvent* event, MainWindow* self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, MainWindow* self);
  static void on_try_again(GtkButton*, MainWindow* self);
  static void on_quit(GtkButton*, MainWindow* self);

  void load_start_page();
  // After the page's process ended: starts the page again after the wait its restarts say, or
  // shows the error screen in its place once they give up. Main thread.
  void recover_page(WebKitWebProcessTerminationReason reason);
  void show_page_error();

  const AppContext& context_;
  std::shared_ptr<PlatformServices> services_;
  WeakPointer<GtkWindow> window_;    // GTK owns the toplevel
  WeakPointer<WebKitWebView> view_;  // the toplevel holds it
  // Holds the view and, once the page could not be kept up, the error screen in its place.
  WeakPointer<GtkStack> stack_;
  WeakPointer<GtkLabel> error_detail_;
  PageRestarts restarts_;         // main thread
  bool restart_pending_ = false;  // main thread
  GRef<WebKitUserContentManager> content_;
  bool dark_ = false;  // main thread; the frame variant last asked for
  // Main thread: the inner size last asked for, until the window reports having it.
  std::optional<std::pair<int, int>> requested_size_;
  std::unique_ptr<SavedWindowState> saved_state_;
  std::unique_ptr<PageBridge> bridge_;
  // The handlers that reach this object; declared last, so they are disconnected first.
  std::list<SignalConnection> connections_;
};

}  // namespace doroze::gtk
