#pragma once
// The web context of the program's pages: persistent storage in the identifier's data folder,
// the app scheme serving the embedded front end, the asset scheme serving local images, and
// downloads saved into the user's download folder.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "platform/gtk/glib_handles.hpp"
#include "support/result.hpp"

namespace doroze::gtk {

GRef<WebKitWebContext> create_app_web_context();

// The built-in page at `path` ("index.html") as it goes to the engine together with its load:
// its text with the page's policy written in. Fails when `path` is no built-in page.
Result<std::string> app_page_for_load(std::string_view path);

}  // namespace doroze::gtk
