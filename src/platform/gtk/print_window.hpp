#pragma once
// The print window: the page's printable document in a web view of its own, with scripts off
// and no command access, printed once it has loaded and then closed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace doroze::gtk {

// The answer to the page's request for a new window (the "create" signal): a new web view
// related to `opener`, in a window of its own.
GtkWidget* open_print_window(WebKitWebView* opener, GtkWindow* parent);

}  // namespace doroze::gtk
