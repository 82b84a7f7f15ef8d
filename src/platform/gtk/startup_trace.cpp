/*
 * Writes timing lines to stderr from two sources: steps the program names itself, and marks the
 * page sends as script messages. Both carry wall-clock time in epoch milliseconds, so they can be
 * put on one time line. The program's steps also show the time since the process started, which a
 * page line replaces with "-". The environment is read once, and the mode found then holds for the
 * whole run.
 */
#include "platform/gtk/startup_trace.hpp"

#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gtk/glib_handles.hpp"
#include "platform/gtk/signal_connect.hpp"

namespace doroze::gtk {
namespace {

enum class TraceMode { off, marks, exit_when_painted };

TraceMode trace_mode() {
  static const TraceMode mode = [] {
    const char* value = std::getenv("DOROZE_STARTUP_TRACE");
    // Set but empty counts as off; any other text than "exit", even "0", turns the marks on.
    if (value == nullptr || *value == '\0') return TraceMode::off;
    return std::string_view(value) == "exit" ? TraceMode::exit_when_painted : TraceMode::marks;
  }();
  return mode;
}

// Milliseconds with a fraction: 2 s and 500000 ns give 2000.5.
double clock_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's start on the boot-time clock, from /proc (in clock ticks, 10 ms steps).
double process_start_ms() {
  std::ifstream stat("/proc/self/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may itself hold spaces and parentheses, so the fields are counted from the
  // last one.
  const auto close = text.rfind(')');
  // Without a usable start time the present stands in for it, so times count from the first line
  // written.
  if (close == std::string::npos) return clock_ms(CLOCK_BOOTTIME);
  // Field 22 (starttime) is the 20th after the command name's closing parenthesis.
  size_t at = close + 2;
  // Starts on field 3 and steps past one space a turn, so 19 turns reach field 22.
  for (int field = 3; field < 22 && at != std::string::npos; ++field) {
    at = text.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return clock_ms(CLOCK_BOOTTIME);
  const double ticks = std::strtod(text.c_str() + at, nullptr);
  // At 100 ticks a second, 12345 ticks give 123450 ms.
  return ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void write_line(double wall_ms, std::string_view step) {
  // Worked out at the first line and kept, so that later lines share the same zero.
  static const double started = process_start_ms();
  const double since_start = clock_ms(CLOCK_BOOTTIME) - started;
  std::fprintf(stderr, "doroze-startup: %.1f %.1f %.*s\n", wall_ms, since_start,
               static_cast<int>(step.size()), step.data());
  std::fflush(stderr);
}

// The page sends {"marks": [[name, epoch ms], ...], "painted": bool}.
void on_page_marks(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  const auto marks = GRef<JSCValue>::adopt(jsc_value_object_get_property(value, "marks"));
  const int count = [&] {
    const auto length = GRef<JSCValue>::adopt(jsc_value_object_get_property(marks.get(), "length"));
    // A length that is not a number counts as no marks; "painted" is still looked at.
    return jsc_value_is_number(length.get()) ? jsc_value_to_int32(length.get()) : 0;
  }();
  for (int i = 0; i < count; ++i) {
    const auto mark =
        GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(marks.get(), guint(i)));
    const auto name = GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(mark.get(), 0));
    const auto at = GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(mark.get(), 1));
    const GChars text(jsc_value_to_string(name.get()));
    std::fprintf(stderr, "doroze-startup: %.1f - page %s\n", jsc_value_to_double(at.get()),
                 text ? text.get() : "?");
  }
  std::fflush(stderr);
  const auto painted = GRef<JSCValue>::adopt(jsc_value_object_get_property(value, "painted"));
  if (!jsc_value_to_boolean(painted.get())) return;
  trace_startup("painted reported");
  // Ends at once, without destructors or exit handlers; write_line() has already flushed the last
  // line.
  if (trace_mode() == TraceMode::exit_when_painted) std::_Exit(0);
}

}  // namespace

bool startup_trace_enabled() { return trace_mode() != TraceMode::off; }

void trace_startup(std::string_view step) {
  if (startup_trace_enabled()) write_line(clock_ms(CLOCK_REALTIME), step);
}

void listen_for_page_marks(WebKitUserContentManager* content) {
  if (!startup_trace_enabled()) return;
  webkit_user_content_manager_register_script_message_handler(content, "startupTrace");
  connect_for_life(content, "script-message-received::startupTrace", on_page_marks);
}

}  // namespace doroze::gtk
