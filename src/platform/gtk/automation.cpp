#include "platform/gtk/automation.hpp"

#include <charconv>
#include <memory>
#include <string>

namespace doroze::gtk {
namespace {

// What the signal handlers share; owned by the context's "automation-started" connection.
struct AutomationTarget {
  WebKitWebView* view = nullptr;  // weak: cleared when the view goes
  std::string name;
  guint version[3] = {0, 0, 0};
  bool handed_out = false;
};

void parse_version(std::string_view text, guint (&out)[3]) {
  for (guint& part : out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), part);
    if (ec != std::errc()) return;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    if (!text.starts_with('.')) return;
    text.remove_prefix(1);
  }
}

// One view per program: the first request gets the main window's view, later ones nothing
// (the driver then answers that no new window can be made).
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  if (target->view == nullptr || target->handed_out) return nullptr;
  target->handed_out = true;
  return target->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->name.c_str());
  webkit_application_info_set_version(info, target->version[0], target->version[1],
                                      target->version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), target);
}

void on_view_close(WebKitWebView*, gpointer window) { gtk_window_close(GTK_WINDOW(window)); }

void delete_target(gpointer data, GClosure*) {
  std::unique_ptr<AutomationTarget> target(static_cast<AutomationTarget*>(data));
  if (target->view != nullptr) {
    g_object_remove_weak_pointer(G_OBJECT(target->view),
                                 reinterpret_cast<gpointer*>(&target->view));
  }
}

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window,
                      AutomationIdentity identity) {
  auto target = std::make_unique<AutomationTarget>();
  target->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&target->view));
  target->name = std::string(identity.name);
  parse_version(identity.version, target->version);

  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                        target.release(), delete_target, GConnectFlags(0));
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
}

}  // namespace doroze::gtk
