#pragma once
// The window program's start-up, from the process entry to the end of the event loop.

namespace doroze::gtk {

// Builds the application, opens the main window and runs the event loop. Ends the process with
// status 101 and one line on stderr when start-up fails.
[[noreturn]] void run_application(int argc, char** argv);

}  // namespace doroze::gtk
