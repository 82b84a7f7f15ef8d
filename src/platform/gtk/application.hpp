#pragma once
// The window program's start-up, from the process entry to the end of the event loop.

namespace doroze::gtk {

// What the command line asks of the window program.
struct LaunchOptions {
  bool automation = false;  // "--automation": WebKitWebDriver may drive the main window
};

// Builds the application, opens the main window and runs the event loop. Ends the process with
// status 101 and one line on stderr when start-up fails.
[[noreturn]] void run_application(int argc, char** argv, LaunchOptions options);

}  // namespace doroze::gtk
