// Opens one file in a bare WebKitGTK view, as a browser of this engine would (scripts on), and
// prints what the page did and shows once it has loaded, as JSON on stdout:
//   page-probe URL [SNAPSHOT.png]
//   {"ran": <window.ran or null>, "images": N, "loaded": N, "headings": [...], "paragraphs": [...]}
// With a second argument the whole page, as drawn, is also saved there as a PNG.
// The window tests use it to open an exported page from another folder.
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kReport =
    "JSON.stringify({ ran: window.ran === undefined ? null : window.ran,"
    " images: document.images.length,"
    " loaded: [...document.images].filter((i) => i.complete && i.naturalWidth > 0).length,"
    " headings: [...document.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((h) => h.textContent),"
    " paragraphs: [...document.querySelectorAll('p')].map((p) => p.textContent) })";

int exit_code = 1;

void on_snapshot(GObject* view, GAsyncResult* result, gpointer path) {
  const auto* snapshot_path = static_cast<const char*>(path);
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (surface == nullptr ||
      cairo_surface_write_to_png(surface, snapshot_path) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "page-probe: no snapshot: %s\n",
                 error != nullptr ? error->message : snapshot_path);
    exit_code = 1;
  }
  if (surface != nullptr) cairo_surface_destroy(surface);
  if (error != nullptr) g_error_free(error);
  gtk_main_quit();
}

void on_report(GObject* view, GAsyncResult* result, gpointer snapshot_path) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) {
    char* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    g_free(text);
    g_object_unref(value);
    exit_code = 0;
  } else {
    std::fprintf(stderr, "page-probe: %s\n", error != nullptr ? error->message : "no answer");
    if (error != nullptr) g_error_free(error);
  }
  if (exit_code == 0 && snapshot_path != nullptr) {
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(view), WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, on_snapshot, snapshot_path);
    return;
  }
  gtk_main_quit();
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer snapshot_path) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_evaluate_javascript(view, kReport, -1, nullptr, nullptr, nullptr, on_report,
                                      snapshot_path);
}

gboolean on_timeout(gpointer) {
  std::fprintf(stderr, "page-probe: the page did not load in time\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: page-probe URL [SNAPSHOT.png]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed),
                   argc == 3 ? argv[2] : nullptr);
  g_timeout_add_seconds(60, on_timeout, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return exit_code;
}
