#include "platform/gtk/main_window.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <tuple>

#include "app/ipc/wire.hpp"
#include "app/window/window_state.hpp"
#include "platform/gtk/installed_faces.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/print_window.hpp"
#include "platform/gtk/startup_trace.hpp"
#include "platform/gtk/web_context.hpp"

namespace doroze::gtk {
namespace {

// Set DOROZE_TRACE_CALLS to see every page call and how it was answered on stderr.
bool trace_calls() {
  const char* value = std::getenv("DOROZE_TRACE_CALLS");
  return value != nullptr && *value != '\0';
}

bool is_app_address(std::string_view uri) {
  return uri.starts_with(kAppOrigin) || is_print_document(uri) || uri == "about:blank" ||
         uri == "about:srcdoc";
}

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr) return gdk_display_get_monitor_at_window(display, gdk_window);
  return gdk_display_get_primary_monitor(display);
}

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

Err gone() { return fail("the window has been closed"); }

struct ScriptReplyTraits {
  static WebKitScriptMessageReply* ref(WebKitScriptMessageReply* p) {
    return webkit_script_message_reply_ref(p);
  }
  static void unref(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
};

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

  restore_state();
}

void MainWindow::serve(std::shared_ptr<const CallRouter> router) { router_ = std::move(router); }

void MainWindow::open(std::shared_ptr<PageEvents> events) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "doroze",
                                                                         nullptr);
  connections_.emplace_back(content_.get(), "script-message-with-reply-received::doroze",
                            G_CALLBACK(on_message), this);
  connections_.emplace_back(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  connections_.emplace_back(view_, "create", G_CALLBACK(on_create), this);
  connections_.emplace_back(window_, "delete-event", G_CALLBACK(on_delete), this);
  connections_.emplace_back(window_, "configure-event", G_CALLBACK(on_geometry_event), this);
  connections_.emplace_back(window_, "window-state-event", G_CALLBACK(on_geometry_event), this);
  connections_.emplace_back(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                            this);
  if (startup_trace_enabled()) {
    connections_.emplace_back(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  }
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

bool MainWindow::page_is_local() const {
  const char* uri = view_ != nullptr ? webkit_web_view_get_uri(view_) : nullptr;
  return uri != nullptr && std::string_view(uri).starts_with(kAppOrigin);
}

gboolean MainWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self) {
  static_cast<MainWindow*>(self)->handle_message(value, reply);
  return TRUE;
}

void MainWindow::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The page's context and the reply are taken over by the answer, which releases them on the
  // main thread whatever thread the call ends on: copies of the responder that the call's task
  // drops elsewhere only hold the empty shell.
  struct Pending {
    GRef<JSCContext> js;
    GRef<WebKitScriptMessageReply, ScriptReplyTraits> reply;
  };
  auto pending = std::make_shared<Pending>(
      Pending{GRef<JSCContext>::share(jsc_value_get_context(value)),
              GRef<WebKitScriptMessageReply, ScriptReplyTraits>::share(reply)});
  auto answer = [pending, answers = answers_](std::string name, Reply value) {
    post_to_main([pending, answers, name = std::move(name), value = std::move(value)]() mutable {
      const Pending owned = std::move(*pending);
      if (startup_trace_enabled()) trace_startup("answered " + name);
      if (trace_calls()) {
        std::fprintf(stderr, "doroze: call %s answered %s\n", name.c_str(), value ? "ok" : "error");
      }
      // The envelope goes to the page as one string, which the page parses: a large answer (a
      // scanned library, a long document) crosses to the web process as one block of text
      // instead of as a graph of many small values, and from some size on in slices, the
      // first one at once (see sliced_answers.hpp).
      std::string envelope = encode_envelope(std::move(value));
      if (envelope.size() >= kSliceFromBytes) envelope = answers->keep(std::move(envelope));
      const auto bytes = GBytesRef::adopt(g_bytes_new(envelope.data(), envelope.size()));
      const auto result =
          GRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(owned.js.get(), bytes.get()));
      if (!result) {
        webkit_script_message_reply_return_error_message(owned.reply.get(), "unreadable reply");
      } else {
        webkit_script_message_reply_return_value(owned.reply.get(), result.get());
      }
    });
  };

  if (jsc_value_is_object(value) && jsc_value_object_has_property(value, "slice")) {
    hand_over_slice(value, reply);
    return;
  }
  const GChars text(jsc_value_to_json(value, 0));
  auto call = decode_script_message(text ? text.get() : "");
  if (!call) {
    answer("?", fail(call.error()));
    return;
  }
  if (!router_) {
    answer(call->name, fail("the program is still starting"));
    return;
  }
  call->window = shared_from_this();
  CallerContext caller;
  caller.window_label = "main";
  caller.webview_label = "main";
  caller.local_page = page_is_local();
  if (!caller.local_page && view_ != nullptr && webkit_web_view_get_uri(view_) != nullptr) {
    caller.page_url = webkit_web_view_get_uri(view_);
  }
  const std::string name = call->name;
  if (startup_trace_enabled()) trace_startup("call " + name);
  router_->route(std::move(*call), caller,
                 [answer, name](Reply value) { answer(name, std::move(value)); });
}

// { slice: "<answer id>", index: n }: the next slice of a large answer, as its text.
void MainWindow::hand_over_slice(JSCValue* request, WebKitScriptMessageReply* reply) {
  const auto id = GRef<JSCValue>::adopt(jsc_value_object_get_property(request, "slice"));
  const auto index = GRef<JSCValue>::adopt(jsc_value_object_get_property(request, "index"));
  std::optional<std::string> slice;
  // Only the program's own page took the answers whose slices are kept.
  if (page_is_local() && id && index && jsc_value_is_string(id.get()) &&
      jsc_value_is_number(index.get())) {
    const GChars name(jsc_value_to_string(id.get()));
    const double at = jsc_value_to_double(index.get());
    if (at >= 0 && at < 1e9) slice = answers_->take(name.get(), static_cast<std::size_t>(at));
  }
  if (!slice) {
    webkit_script_message_reply_return_error_message(reply, "no such slice");
    return;
  }
  const auto bytes = GBytesRef::adopt(g_bytes_new(slice->data(), slice->size()));
  const auto text = GRef<JSCValue>::adopt(
      jsc_value_new_string_from_bytes(jsc_value_get_context(request), bytes.get()));
  webkit_script_message_reply_return_value(reply, text.get());
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw != nullptr ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_address(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && is_print_document(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // No web page is loaded inside the program, and no other window opens: the page hands every
  // link to the system itself (and shows the address when that fails).
  std::cerr << "Refused to load " << uri << " in the window\n";
  webkit_policy_decision_ignore(decision);
  return TRUE;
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
                                           gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  static_cast<MainWindow*>(self)->recover_page(reason);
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
    connections_.emplace_back(again, "clicked", G_CALLBACK(on_try_again), this);
    connections_.emplace_back(quit, "clicked", G_CALLBACK(on_quit), this);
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

void MainWindow::on_try_again(GtkButton*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->restarts_.reset();
  window->restarts_.started(PageRestarts::Clock::now());
  gtk_stack_set_visible_child_name(window->stack_, "page");
  window->load_start_page();
}

void MainWindow::on_quit(GtkButton*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (window->window_ != nullptr) gtk_window_close(window->window_);
}

GtkWidget* MainWindow::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                 gpointer self) {
  // Only the page's own print documents get a window; every other request gets none.
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (raw == nullptr || !is_print_document(raw)) {
    std::cerr << "Refused a window for " << (raw != nullptr ? raw : "(no address)") << "\n";
    return nullptr;
  }
  auto* window = static_cast<MainWindow*>(self);
  return open_print_window(view, window->window_, raw);
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->state_save_.cancel();
  window->save_state();
  return FALSE;
}

gboolean MainWindow::on_geometry_event(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event->type == GDK_CONFIGURE && window->requested_size_ &&
      window->requested_size_->first == event->configure.width &&
      window->requested_size_->second == event->configure.height) {
    window->requested_size_.reset();
  }
  window->state_save_.call([window] { window->save_state(); });
  return FALSE;
}

WindowGeometry MainWindow::current_geometry() const {
  WindowGeometry g;
  gtk_window_get_size(window_, &g.width, &g.height);
  gtk_window_get_position(window_, &g.x, &g.y);
  g.maximized = gtk_window_is_maximized(window_);
  g.visible = gtk_widget_get_visible(GTK_WIDGET(window_.get()));
  g.decorated = gtk_window_get_decorated(window_);
  return g;
}

void MainWindow::apply_plan(const RestorePlan& plan) {
  if (plan.size) {
    if (gtk_widget_get_realized(GTK_WIDGET(window_.get()))) {
      gtk_window_resize(window_, plan.size->first, plan.size->second);
    } else {
      gtk_window_set_default_size(window_, plan.size->first, plan.size->second);
    }
  }
  if (plan.position) gtk_window_move(window_, plan.position->first, plan.position->second);
  if (plan.maximized) gtk_window_maximize(window_);
}

void MainWindow::save_state() {
  if (window_ == nullptr) return;
  const WindowGeometry geometry = current_geometry();
  if (saved_geometry_ == geometry) return;
  const auto file = window_state_file();
  auto states = load_window_states(file);
  states[std::string(context_.window.label)] = geometry;
  if (auto saved = save_window_states(file, states); !saved) {
    std::cerr << "Failed to save the window state: " << saved.error() << "\n";
    return;
  }
  saved_geometry_ = geometry;
}

void MainWindow::restore_state() {
  const auto states = load_window_states(window_state_file());
  const auto it = states.find(std::string(context_.window.label));
  if (it == states.end()) return;
  apply_plan(plan_restore(it->second, monitor_areas(window_)));
}

Result<void> MainWindow::toggle_maximize() {
  return run_on_main([this]() -> Result<void> {
    if (window_ == nullptr) return gone();
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
    return {};
  });
}

Result<WindowGeometry> MainWindow::geometry() {
  return run_on_main([this]() -> Result<WindowGeometry> {
    if (window_ == nullptr) return gone();
    return current_geometry();
  });
}

Result<void> MainWindow::apply_restore(const RestorePlan& plan) {
  return run_on_main([this, plan]() -> Result<void> {
    if (window_ == nullptr) return gone();
    apply_plan(plan);
    return {};
  });
}

Result<WindowSnapshot> MainWindow::snapshot() {
  return run_on_main([this]() -> Result<WindowSnapshot> {
    if (window_ == nullptr) return gone();
    WindowSnapshot s;
    GtkWidget* widget = GTK_WIDGET(window_.get());
    const int scale = gtk_widget_get_scale_factor(widget);
    s.scale_factor = scale;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(window_, &width, &height);
    gtk_window_get_position(window_, &x, &y);
    s.inner = {static_cast<uint32_t>(width * scale), static_cast<uint32_t>(height * scale)};
    s.outer = s.inner;
    s.outer_x = s.inner_x = x * scale;
    s.outer_y = s.inner_y = y * scale;
    if (GdkWindow* gdk_window = gtk_widget_get_window(widget); gdk_window != nullptr) {
      GdkRectangle frame;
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
    const char* title = gtk_window_get_title(window_);
    s.title = title != nullptr ? title : "";
    s.dark = dark_;
    s.maximized = gtk_window_is_maximized(window_);
    s.focused = gtk_window_is_active(window_);
    s.visible = gtk_widget_get_visible(widget);
    s.decorated = gtk_window_get_decorated(window_);
    s.resizable = gtk_window_get_resizable(window_);

    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* current = monitor_of(window_);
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
      const int f = gdk_monitor_get_scale_factor(m);
      const char* model = gdk_monitor_get_model(m);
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
  });
}

Result<void> MainWindow::set_theme(bool dark) {
  return run_on_main([this, dark]() -> Result<void> {
    if (window_ == nullptr) return gone();
    // The frame's variant hint for this window only; the page's colour scheme stays.
    dark_ = dark;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_.get()));
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
      gdk_x11_window_set_theme_variant(gdk_window, const_cast<char*>(dark ? "dark" : "light"));
    }
    return {};
  });
}

Result<void> MainWindow::set_vibrancy(bool) { return {}; }

Result<PhysicalSize> MainWindow::inner_size() {
  return run_on_main([this]() -> Result<PhysicalSize> {
    if (window_ == nullptr) return gone();
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
    return PhysicalSize{static_cast<uint32_t>(width * scale),
                        static_cast<uint32_t>(height * scale)};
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
    // No larger than the monitor's work area: a window the page's process cannot draw ends it.
    const auto pixels = [](double v) {
      return std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0, double{1 << 20}) + 0.5) : 0;
    };
    int w = std::max(settings.min_width, pixels(width));
    int h = std::max(settings.min_height, pixels(height));
    if (GdkMonitor* monitor = monitor_of(window_); monitor != nullptr) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      std::tie(w, h) = fit_to_area({w, h}, {area.x, area.y, area.width, area.height});
    }
    gtk_window_resize(window_, w, h);
    requested_size_ = {w, h};
    return {};
  });
}

Result<void> MainWindow::center() {
  return run_on_main([this]() -> Result<void> {
    if (window_ == nullptr) return gone();
    GdkMonitor* monitor = monitor_of(window_);
    if (monitor == nullptr) return fail("the window is on no monitor");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // A size asked for just before is what the window is about to have; the size GTK reports
    // is still the old one until the display server has applied it.
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    if (requested_size_) std::tie(width, height) = *requested_size_;
    gtk_window_move(window_, area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
    return {};
  });
}

Result<void> MainWindow::start_dragging() {
  return run_on_main([this]() -> Result<void> {
    if (window_ == nullptr) return gone();
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer == nullptr) return fail("no pointer to drag with");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
    return {};
  });
}

}  // namespace doroze::gtk
