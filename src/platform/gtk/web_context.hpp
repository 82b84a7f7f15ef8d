#pragma once
// The web context of the program's pages: persistent storage in the identifier's data folder,
// the app scheme serving the embedded front end, the asset scheme serving local images, and
// downloads saved into the user's download folder.

#include <webkit2/webkit2.h>

#include "platform/gtk/glib_handles.hpp"

namespace doroze::gtk {

GRef<WebKitWebContext> create_app_web_context();

}  // namespace doroze::gtk
