// Looks at the windows of an X display for the window smoke test:
//   x11-probe size TITLE SECONDS   waits for a shown window titled TITLE, prints "<w>x<h>"
//   x11-probe close TITLE          asks that window to close, as the window manager would
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// XFetchName returns zero for a window without a name, which counts as no match. The comparison is
// exact and case-sensitive, so a longer title that merely contains the wanted one is refused. The
// name is allocated by Xlib and has to go back through XFree whether or not it matched.
bool has_title(Display* display, Window window, const char* title) {
  char* name = nullptr;
  const bool match =
      XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, title) == 0;
  if (name != nullptr) XFree(name);
  return match;
}

// The shown top-level window with this title, or 0.
Window find_window(Display* display, Window parent, const char* title) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    // IsViewable requires the window and its ancestors to be mapped, so a hidden window with the
    // right title is passed over.
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable && has_title(display, children[i], title)) {
      found = children[i];
    } else {
      // Searches below a window that did not match, because a reparenting window manager puts the
      // application's window inside a frame of its own.
      found = find_window(display, children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x11-probe size|close TITLE [SECONDS]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11-probe: cannot open the display\n");
    return 2;
  }
  const std::string action = argv[1];
  const char* title = argv[2];
  // Without SECONDS the wait is one second, which is what `close TITLE` gets.
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  Window window = 0;
  // The search runs before the clock is looked at, so even a wait of 0 seconds looks once.
  while ((window = find_window(display, DefaultRootWindow(display), title)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (window == 0) {
    std::fprintf(stderr, "x11-probe: no window titled %s\n", title);
    return 1;
  }
  if (action == "size") {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    std::printf("%dx%d\n", attributes.width, attributes.height);
  } else if (action == "close") {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 means the data is passed as an array of longs, even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window. That client decides
    // what to do with it, so exit status 0 means the request was sent, not that the window has
    // closed.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
  }
  XCloseDisplay(display);
  return 0;
}
