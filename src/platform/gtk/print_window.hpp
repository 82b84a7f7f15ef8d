#pragma once
// The print window: the page's printable document in a web view of its own, with scripts off,
// no command access and nothing loaded from elsewhere, printed once it has loaded and closed
// when the printing ends or is cancelled.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

namespace doroze::gtk {

// Whether `uri` is one of the page's own in-memory documents, the only thing a window may show
// besides the page.
bool is_print_document(std::string_view uri);

// The answer to the page's request for a new window (the "create" signal) for the print
// document at `uri`: a new web view related to `opener`, in a window of its own, that loads
// nothing but that document.
GtkWidget* open_print_window(WebKitWebView* opener, GtkWindow* parent, std::string_view uri);

}  // namespace doroze::gtk
