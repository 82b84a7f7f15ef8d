#include "platform/gtk/automation.hpp"

#include <charconv>
#include <memory>
#include <string>

#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/signal_connect.hpp"

namespace doroze::gtk {
namespace {

// What the signal handlers share; owned by the context's "automation-started" connection.
struct AutomationTarget {
  WeakPointer<WebKitWebView> view;  // cleared when the view goes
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
WebKitWebView* on_create_web_view(WebKitAutomationSession*, AutomationTarget* target) {
  if (target->view == nullptr || target->handed_out) return nullptr;
  target->handed_out = true;
  return target->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                           AutomationTarget* target) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->name.c_str());
  webkit_application_info_set_version(info, target->version[0], target->version[1],
                                      target->version[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The target is the context's, which outlives its sessions.
  connect_for_life(session, "create-web-view", on_create_web_view, target);
}

void on_view_close(WebKitWebView*, GtkWindow* window) { gtk_window_close(window); }

}  // namespace

void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window,
                      AutomationIdentity identity) {
  auto target = std::make_unique<AutomationTarget>();
  target->view.reset(view);
  target->name = std::string(identity.name);
  parse_version(identity.version, target->version);

  webkit_web_context_set_automation_allowed(context, TRUE);
  connect_for_life(context, "automation-started", on_automation_started, std::move(target));
  // The view is the window's; the window outlives it.
  connect_for_life(view, "close", on_view_close, window);
}

}  // namespace doroze::gtk
