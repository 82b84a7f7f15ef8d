#include "platform/gtk/print_window.hpp"

#include <iostream>
#include <string>

#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/signal_connect.hpp"

namespace doroze::gtk {
namespace {

// The view's own document, under this key: the one address it may load.
constexpr const char* kDocument = "doroze-print-document";

void close_window_of(GtkWidget* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(toplevel)) gtk_widget_destroy(toplevel);
}

// The view owns its print operation from the start of printing, under this key; its presence
// marks the view as printed.
constexpr const char* kPrintOperation = "doroze-print-operation";

void on_print_finished(WebKitPrintOperation* operation, WebKitWebView* view) {
  // The view lets go of the operation when it goes; hold it until this emission is over.
  drop_after_this_turn(GRef<WebKitPrintOperation>::share(operation));
  close_window_of(GTK_WIDGET(view));
}

// Closes the window of `view` once the current signal emission is over.
void close_later(GtkWidget* view) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        close_window_of(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED ||
      g_object_get_data(G_OBJECT(view), kPrintOperation) != nullptr) {
    return;
  }
  // The view takes the new operation's reference before the dialog runs.
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  g_object_set_data_full(G_OBJECT(view), kPrintOperation, operation, g_object_unref);
  // The view owns the operation, so it outlives the handler.
  connect_for_life(operation, "finished", on_print_finished, view);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(
      operation, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
  // A cancelled dialog prints nothing and ends nothing: the window goes with it.
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) close_later(GTK_WIDGET(view));
}

// The window shows its one document: every other navigation, and every new window, is refused.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto* own = static_cast<const char*>(g_object_get_data(G_OBJECT(view), kDocument));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && raw != nullptr && own != nullptr &&
      std::string_view(raw) == own) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  std::cerr << "Refused to load " << (raw != nullptr ? raw : "(no address)")
            << " in the print window\n";
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* refuse_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The opener's own print call: the window prints itself once loaded, so this one is dropped.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

void on_ready(WebKitWebView* view, gpointer) {
  gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void on_close(WebKitWebView* view, gpointer) {
  if (g_object_get_data(G_OBJECT(view), kPrintOperation) == nullptr) {
    close_window_of(GTK_WIDGET(view));
  }
}

}  // namespace

bool is_print_document(std::string_view uri) { return uri.starts_with("blob:doroze://localhost/"); }

GtkWidget* open_print_window(WebKitWebView* opener, GtkWindow* parent, std::string_view uri) {
  const auto settings = GRef<WebKitSettings>::adopt(
      webkit_settings_new_with_settings("enable-javascript", FALSE, nullptr));
  const auto content = GRef<WebKitUserContentManager>::adopt(
      webkit_user_content_manager_new());  // no message handler
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                              settings.get(), "user-content-manager", content.get(), nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Print");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 900);
  if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(window), parent);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_object_set_data_full(G_OBJECT(view), kDocument, g_strndup(uri.data(), uri.size()), g_free);
  connect_for_life(view, "decide-policy", on_decide_policy);
  connect_for_life(view, "create", refuse_window);
  connect_for_life(view, "ready-to-show", on_ready);
  connect_for_life(view, "load-changed", on_load_changed);
  connect_for_life(view, "print", on_print);
  connect_for_life(view, "close", on_close);
  return view;
}

}  // namespace doroze::gtk
