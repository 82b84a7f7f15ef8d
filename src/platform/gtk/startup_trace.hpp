#pragma once
// Start-up timing, for the start-up benchmark and for finding where a slow start goes.
//
// DOROZE_STARTUP_TRACE=1 writes one line per step to stderr:
//   doroze-startup: <wall clock, epoch ms> <ms since the process started> <step>
// DOROZE_STARTUP_TRACE=exit does the same and ends the process once the page reports that the
// main view has painted (the driver-free measurement). Unset, nothing is traced or registered.

#include <webkit2/webkit2.h>

#include <string_view>

namespace doroze::gtk {

bool startup_trace_enabled();

// One line for `step`, when tracing.
void trace_startup(std::string_view step);

// When tracing, lets the page report its own marks through the script-message handler
// "startupTrace" (present only then, so the page knows whether to report).
void listen_for_page_marks(WebKitUserContentManager* content);

}  // namespace doroze::gtk
