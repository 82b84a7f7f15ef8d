#pragma once
// What the main window's view may load and open: the program's own page and its print
// documents; no web page loads inside the program and no other window opens.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace doroze::gtk {

inline constexpr const char* kAppOrigin = "doroze://localhost/";

// The program's own addresses: its pages, its print documents and the blank frames.
bool is_app_address(std::string_view uri);

// Holds `view` to the policy for its life; print documents open in a window over `parent`,
// which outlives the view.
void keep_to_page_policy(WebKitWebView* view, GtkWindow* parent);

}  // namespace doroze::gtk
