// What WebKitGTK itself costs on this machine: GTK, one window with one web view loading a
// one-line page, and the time to that page's first paint, measured as the desktop program
// measures its own start (DOROZE_STARTUP_TRACE lines: wall clock, time since the process
// started, step). The page reports "painted" two animation frames after it ran, as the
// program's page does for the welcome document, and its navigation's start with it.
// bench/startup.mjs runs it beside the program.
//
//   doroze-webkit-floor               the start, ended once painted
//   doroze-webkit-floor --stay        the same, left open after the paint (bench/idle.mjs)
//   doroze-webkit-floor --page FILE   FILE's page instead of the line, with a "report" message
//                                     handler: the first text it is sent goes to stdout, and
//                                     the program ends (bench/viewers.mjs: a bare page's scroll)
//
// The rendering choice is the program's: compositing off without a GPU, DOROZE_COMPOSITING=on|off
// to force it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/rendering.hpp"
#include "platform/gtk/startup_trace.hpp"

namespace {

// The page's own clock (epoch ms) at its navigation's start and at the paint, as the program's
// page reports its marks: [navigation, painted].
void on_painted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer stay) {
  JSCValue* marks = webkit_javascript_result_get_js_value(result);
  const auto at = [marks](guint index) {
    const auto mark =
        doroze::GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(marks, index));
    return jsc_value_to_double(mark.get());
  };
  std::fprintf(stderr, "doroze-startup: %.1f - page navigation start\n", at(0));
  std::fprintf(stderr, "doroze-startup: %.1f - page main-painted\n", at(1));
  std::fflush(stderr);
  if (stay == nullptr) std::_Exit(0);
}

// What the page of --page sent: printed, and the program ends.
void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_free(text);
  std::_Exit(0);
}

constexpr const char* kPage =
    "<!doctype html><p>Hello.</p><script>requestAnimationFrame(() => requestAnimationFrame(() "
    "=> webkit.messageHandlers.painted.postMessage([performance.timeOrigin, "
    "performance.timeOrigin + performance.now()])))</script>";

}  // namespace

int main(int argc, char** argv) {
  // Always traced: reporting its steps is all the program is for.
  setenv("DOROZE_STARTUP_TRACE", "1", 0);
  doroze::gtk::trace_startup("main");
  const WebKitHardwareAccelerationPolicy policy = doroze::gtk::prepare_page_rendering(false);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  doroze::gtk::trace_startup("gtk initialised");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  const std::string_view mode = argc > 1 ? argv[1] : "";
  std::string page = kPage;
  if (mode == "--page") {
    gchar* contents = nullptr;
    if (argc < 3 || !g_file_get_contents(argv[2], &contents, nullptr, nullptr)) {
      std::fprintf(stderr, "cannot read the page\n");
      return 1;
    }
    page = contents;
    g_free(contents);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "painted");
  webkit_user_content_manager_register_script_message_handler(content, "report");
  g_signal_connect(content, "script-message-received::painted", G_CALLBACK(on_painted),
                   mode == "--stay" ? content : nullptr);
  g_signal_connect(content, "script-message-received::report", G_CALLBACK(on_report), nullptr);
  WebKitSettings* settings =
      webkit_settings_new_with_settings("hardware-acceleration-policy", policy, nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content,
                                            "settings", settings, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  doroze::gtk::trace_startup("window created");
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "about:blank");
  doroze::gtk::trace_startup("page load started");
  gtk_main();
  return 0;
}
