#include "platform/gtk/page_policy.hpp"

#include <iostream>
#include <string>

#include "platform/gtk/print_window.hpp"
#include "platform/gtk/signal_connect.hpp"

namespace doroze::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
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

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, GtkWindow* parent) {
  // Only the page's own print documents get a window; every other request gets none.
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (raw == nullptr || !is_print_document(raw)) {
    std::cerr << "Refused a window for " << (raw != nullptr ? raw : "(no address)") << "\n";
    return nullptr;
  }
  return open_print_window(view, parent, raw);
}

}  // namespace

bool is_app_address(std::string_view uri) {
  return uri.starts_with(kAppOrigin) || is_print_document(uri) || uri == "about:blank" ||
         uri == "about:srcdoc";
}

void keep_to_page_policy(WebKitWebView* view, GtkWindow* parent) {
  connect_for_life(view, "decide-policy", on_decide_policy);
  connect_for_life(view, "create", on_create, parent);
}

}  // namespace doroze::gtk
