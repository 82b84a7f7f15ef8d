// Saves what an X display shows as a PNG, for the window tests that look at native widgets the
// web driver cannot see (its screenshots come from the page, which may be gone):
//   screen-grab OUT.png
#include <gdk/gdk.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen-grab OUT.png\n");
    return 2;
  }
  if (!gdk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                               gdk_window_get_height(root));
  GError* error = nullptr;
  const bool saved = shot != nullptr && gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr);
  if (!saved) std::fprintf(stderr, "%s\n", error != nullptr ? error->message : "nothing shown");
  if (error != nullptr) g_error_free(error);
  if (shot != nullptr) g_object_unref(shot);
  return saved ? 0 : 1;
}
