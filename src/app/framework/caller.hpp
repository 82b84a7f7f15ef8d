#pragma once
// Who is calling a command: what the permission gate decides by and the framework commands see.

#include <string>

namespace doroze {

// The window's and the webview's labels, and whether the page is one of the application's own
// (served from the embedded assets) or a remote address.
struct CallerContext {
  std::string window_label = "main";
  std::string webview_label = "main";
  bool local_page = true;
  std::string page_url;  // only looked at for remote pages
};

}  // namespace doroze
