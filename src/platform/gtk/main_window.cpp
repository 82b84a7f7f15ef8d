#include "platform/gtk/main_window.hpp"

#include <algorithm>
#include <iostream>

#include "platform/gtk/installed_faces.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/signal_connect.hpp"
#include "platform/gtk/startup_trace.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/window_geometry.hpp"

namespace doroze::gtk {
namespace {

Err gone() { return fail("the window has been closed"); }

struct StyleSheetTraits {
  static WebKitUserStyleSheet* ref(WebKitUserStyleSheet* p) {
    return webkit_user_style_sheet_ref(p);
  }
  static void unref(WebKitUserStyleSheet* p) { webkit_user_style_sheet_unref(p); }
};

// The page's calls arrive as script values, and the first one starts the script engine in this
// process (about 15 ms, on the way of the page's first call). Started while the web process is
// still coming up, that first call is answered at once.
gboolean warm_script_engine(gpointer) {
  const auto context = GRef<JSCContext>::adopt(jsc_context_new());
  const auto value = GRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), "[]", -1));
  return G_SOURCE_REMOVE;
}

// The page's font stacks without the faces the system lacks, as the page's own style, handed over
// while the web process is still coming up (the look-up of the fonts is no work for the start).
gboolean hand_over_font_stacks(gpointer data) {
  auto* content = static_cast<WebKitUserContentManager*>(data);
  const std::string stacks = stacks_without_missing_faces();
  if (!stacks.empty()) {
    const auto sheet = GRef<WebKitUserStyleSheet, StyleSheetTraits>::adopt(
        webkit_user_style_sheet_new(stacks.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
    webkit_user_content_manager_add_style_sheet(content, sheet.get());
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

MainWindow::MainWindow(const AppContext& context, std::shared_ptr<PlatformServices> services,
                       WebKitWebContext* web_context, WebKitHardwareAccelerationPolicy acceleration,
                       bool controlled_by_automation)
    : context_(context), services_(std::move(services)) {
  const auto& settings = context_.window;
  window_.reset(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(window_, std::string(settings.title).c_str());
  gtk_window_set_default_size(window_, settings.width, settings.height);
  GdkGeometry smallest{};
  smallest.min_width = settings.min_width;
  smallest.min_height = settings.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &smallest, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, settings.resizable);
  gtk_window_set_decorated(window_, settings.decorated);
  gtk_window_set_role(window_, std::string(settings.label).c_str());

  // The built-in icon, referred to in place: the pixels outlive every window.
  const auto icon = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      context_.window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr));
  gtk_window_set_icon(window_, icon.get());

  content_ = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  listen_for_page_marks(content_.get());
  const auto web_settings = GRef<WebKitSettings>::adopt(webkit_settings_new_with_settings(
      "enable-javascript", TRUE, "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", TRUE, "enable-back-forward-navigation-gestures",
      FALSE, "hardware-acceleration-policy", acceleration, nullptr));
  view_.reset(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                           "user-content-manager", content_.get(), "settings",
                                           web_settings.get(), "is-controlled-by-automation",
                                           gboolean(controlled_by_automation), nullptr)));
  stack_.reset(GTK_STACK(gtk_stack_new()));
  gtk_stack_add_named(stack_, GTK_WIDGET(view_.get()), "page");
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(stack_.get()));

  bridge_ = std::make_unique<PageBridge>(content_.get(), view_);
  saved_state_ = std::make_unique<SavedWindowState>(window_, std::string(settings.label));
  saved_state_->restore();
}

void MainWindow::serve(std::shared_ptr<const CallRouter> router) {
  bridge_->serve(std::move(router));
}

void MainWindow::open(std::shared_ptr<PageEvents> events) {
  bridge_->listen(weak_from_this());
  keep_to_page_policy(view_, window_);
  saved_state_->watch();
  connections_.push_back(connect_signal(window_.get(), "configure-event", on_configure, this));
  connections_.push_back(
      connect_signal(view_.get(), "web-process-terminated", on_web_process_terminated, this));
  if (startup_trace_enabled()) connect_for_life(view_.get(), "load-changed", on_load_changed);
  events->attach(view_);

  gtk_widget_show_all(GTK_WIDGET(window_.get()));
  gtk_window_present(window_);
  restarts_.started(PageRestarts::Clock::now());
  load_start_page();
  g_idle_add(warm_script_engine, nullptr);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, hand_over_font_stacks, g_object_ref(content_.get()),
                  g_object_unref);
}

// The start page comes with its load rather than through the app scheme, whose requests this
// process answers on its main thread: that thread is busy with the new window's first drawing
// just when the page's process first asks, and the page used to wait on it for its document
// (about 40 ms of every start). Its script and stylesheet still come through the scheme.
void MainWindow::load_start_page() {
  const std::string uri = std::string(kAppOrigin) + std::string(context_.window.start_page);
  const auto page = app_page_for_load(context_.window.start_page);
  if (!page) {
    webkit_web_view_load_uri(view_, uri.c_str());
    return;
  }
  const auto bytes = GBytesRef::adopt(g_bytes_new(page->data(), page->size()));
  webkit_web_view_load_bytes(view_, bytes.get(), "text/html", "UTF-8", uri.c_str());
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static constexpr const char* kSteps[] = {"load started", "load redirected", "load committed",
                                           "load finished"};
  trace_startup(kSteps[std::min<int>(event, 3)]);
}

// The page's process can end under the window (a crash in the engine, or its memory limit): the
// reason goes to the log and the page starts again, as a blank window helps nobody; when it ends
// again and again, the window says so instead of looping behind a blank page.
void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           MainWindow* self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  self->recover_page(reason);
}

void MainWindow::recover_page(WebKitWebProcessTerminationReason reason) {
  const char* what =
      reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit" : "crashed";
  if (restart_pending_) return;
  const auto wait = restarts_.ended(PageRestarts::Clock::now());
  if (!wait) {
    std::cerr << "The page's process " << what << " " << restarts_.ends_in_a_row()
              << " times in a row; showing an error in place of the page\n";
    show_page_error();
    return;
  }
  std::cerr << "The page's process " << what << "; loading the page again in " << wait->count()
            << " ms\n";
  restart_pending_ = true;
  auto owner = std::make_unique<std::weak_ptr<MainWindow>>(weak_from_this());
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(wait->count()),
      [](gpointer data) -> gboolean {
        if (auto window = static_cast<std::weak_ptr<MainWindow>*>(data)->lock()) {
          window->restart_pending_ = false;
          window->restarts_.started(PageRestarts::Clock::now());
          // The window shows only its own page, and that page came with its load: loaded again
          // the same way (the engine's reload does nothing for such a page once its process is
          // gone).
          window->load_start_page();
        }
        return G_SOURCE_REMOVE;
      },
      owner.release(), [](gpointer data) { delete static_cast<std::weak_ptr<MainWindow>*>(data); });
}

// A native screen, not a page: whatever ends the page's process would end another page too.
void MainWindow::show_page_error() {
  if (stack_ == nullptr) return;
  if (error_detail_ == nullptr) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(box, 32);
    gtk_widget_set_margin_end(box, 32);
    GtkWidget* heading = gtk_label_new(nullptr);
    gtk_label_set_markup(
        GTK_LABEL(heading),
        "<span size=\"x-large\" weight=\"bold\">Doroze cannot show its window</span>");
    GtkWidget* detail = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(detail), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(detail), 56);
    gtk_label_set_justify(GTK_LABEL(detail), GTK_JUSTIFY_CENTER);
    error_detail_.reset(GTK_LABEL(detail));
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
    GtkWidget* again = gtk_button_new_with_mnemonic("_Try Again");
    GtkWidget* quit = gtk_button_new_with_mnemonic("_Quit");
    connections_.push_back(connect_signal(again, "clicked", on_try_again, this));
    connections_.push_back(connect_signal(quit, "clicked", on_quit, this));
    gtk_container_add(GTK_CONTAINER(buttons), again);
    gtk_container_add(GTK_CONTAINER(buttons), quit);
    gtk_container_add(GTK_CONTAINER(box), heading);
    gtk_container_add(GTK_CONTAINER(box), detail);
    gtk_container_add(GTK_CONTAINER(box), buttons);
    gtk_widget_show_all(box);
    gtk_stack_add_named(stack_, box, "error");
  }
  const std::string detail = "The part of Doroze that draws its page stopped " +
                             std::to_string(restarts_.ends_in_a_row()) +
                             " times in a row, so it is not started again for now. Your "
                             "documents, notes and settings are not affected.\n\nTry again, or "
                             "quit and start Doroze again later.";
  gtk_label_set_text(error_detail_, detail.c_str());
  gtk_stack_set_visible_child_name(stack_, "error");
}

void MainWindow::on_try_again(GtkButton*, MainWindow* window) {
  window->restarts_.reset();
  window->restarts_.started(PageRestarts::Clock::now());
  gtk_stack_set_visible_child_name(window->stack_, "page");
  window->load_start_page();
}

void MainWindow::on_quit(GtkButton*, MainWindow* window) {
  if (window->window_ != nullptr) gtk_window_close(window->window_);
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEvent* event, MainWindow* self) {
  if (self->requested_size_ && self->requested_size_->first == event->configure.width &&
      self->requested_size_->second == event->configure.height) {
    self->requested_size_.reset();
  }
  return FALSE;
}

Result<void> MainWindow::toggle_maximize() {
  return run_on_main([this]() -> Result<void> {
    if (window_ == nullptr) return gone();
    toggle_maximized(window_);
    return {};
  });
}

Result<WindowGeometry> MainWindow::geometry() {
  return run_on_main([this]() -> Result<WindowGeometry> {
    if (window_ == nullptr) return gone();
    return current_geometry(window_);
  });
}

Result<void> MainWindow::apply_restore(const RestorePlan& plan) {
  return run_on_main([this, plan]() -> Result<void> {
    if (window_ == nullptr) return gone();
    apply_plan(window_, plan);
    return {};
  });
}

Result<WindowSnapshot> MainWindow::snapshot() {
  return run_on_main([this]() -> Result<WindowSnapshot> {
    if (window_ == nullptr) return gone();
    return snapshot_of(window_, dark_);
  });
}

Result<void> MainWindow::set_theme(bool dark) {
  return run_on_main([this, dark]() -> Result<void> {
    if (window_ == nullptr) return gone();
    dark_ = dark;
    set_frame_variant(window_, dark);
    return {};
  });
}

Result<void> MainWindow::set_vibrancy(bool) { return {}; }

Result<PhysicalSize> MainWindow::inner_size() {
  return run_on_main([this]() -> Result<PhysicalSize> {
    if (window_ == nullptr) return gone();
    return physical_inner_size(window_);
  });
}

Result<double> MainWindow::scale_factor() {
  return run_on_main([this]() -> Result<double> {
    if (window_ == nullptr) return gone();
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_.get())));
  });
}

Result<void> MainWindow::set_size(double width, double height) {
  return run_on_main([this, width, height]() -> Result<void> {
    if (window_ == nullptr) return gone();
    const auto& settings = context_.window;
    requested_size_ =
        resize_within_work_area(window_, width, height, {settings.min_width, settings.min_height});
    return {};
  });
}

Result<void> MainWindow::center() {
  return run_on_main([this]() -> Result<void> {
    if (window_ == nullptr) return gone();
    return center_on_monitor(window_, requested_size_);
  });
}

Result<void> MainWindow::start_dragging() {
  return run_on_main([this]() -> Result<void> {
    if (window_ == nullptr) return gone();
    return begin_move_drag(window_);
  });
}

}  // namespace doroze::gtk
