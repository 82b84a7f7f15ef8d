#pragma once
// The web context of the program's pages: persistent storage in the identifier's data folder,
// the app scheme serving the embedded front end, the asset scheme serving local images, and
// downloads saved into the user's download folder.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/glib_handles.hpp"

namespace doroze::gtk {

GRef<WebKitWebContext> create_app_web_context();

// The embedded page `page` ("index.html") as the app scheme would answer it, with the scheme's
// security policy in the page itself, for a view to be handed as text: the window's first page
// then needs no request of its own. Nothing when the page is not there.
std::optional<std::string> app_page_text(std::string_view page);

}  // namespace doroze::gtk
