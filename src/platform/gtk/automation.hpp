#pragma once
// Remote control of the main window by WebKitWebDriver, for the tests in the real window. Only
// the `--automation` flag turns it on; without it nothing here is called and the web context
// refuses automation.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace doroze::gtk {

// The driver's application info: the session's `browserName` capability, when given, must be
// `name`.
struct AutomationIdentity {
  std::string_view name;
  std::string_view version;  // "major.minor.micro"
};

// Allows automation on `context` and answers each session's first request for a browsing view
// with `view`, which must have been built with "is-controlled-by-automation" TRUE. When the
// session ends the driver closes the view, and that closes `window`, which ends the program.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window,
                      AutomationIdentity identity);

}  // namespace doroze::gtk
