/*
 * Describes framework commands as struct types: `name` is what the page sends, the data members
 * are the decoded arguments, `arguments()` ties wire keys to those members, and Answer is the type
 * the body answers. The describe functions do the same for records that answers are made of.
 * AllFrameworkCommands gathers the structs, build_specs turns that list into the span behind
 * framework_table, and find_framework_command searches it, so a struct left out of the list has no
 * entry. Some commands depend on an earlier one: a write follows the save dialog, an install
 * follows a check, an unlisten follows a listen.
 */
#pragma once
// The framework's commands that the programs answer ("plugin:<namespace>|<command>"), in the form
// of the program's own (commands/schema.hpp): one struct per command with its arguments by key,
// its answer type and the records both use. The permission gate decides who may call them
// (app/ipc/permissions.hpp); their bodies are in app/framework and app/window; the page's
// bindings (ui/src/lib/generated/framework.ts) are generated from this table.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "commands/schema.hpp"
#include "desktop/services.hpp"
#include "desktop/window.hpp"

namespace doroze {

// ---- Records of the answers ------------------------------------------------------------------

struct PhysicalPosition {
  // Signed, because a monitor placed left of or above the origin has negative coordinates: a
  // 1920-pixel-wide monitor directly left of it starts at x = -1920.
  std::int32_t x = 0;
  std::int32_t y = 0;
};

constexpr auto describe(Of<PhysicalPosition>) {
  using P = PhysicalPosition;
  // The unnamed Of parameter only picks this overload by type. The fields are given as pointers to
  // members, so their types follow the struct, while the wire keys are the literals written here
  // and stay the same when a member is renamed.
  return record<P>("PhysicalPosition", "window", "", field("x", &P::x), field("y", &P::y));
}

// The far edges are position plus size. On a 1080-pixel-high monitor at the origin with a 40-pixel
// panel along the top, position.y is 40 and the height is 1040.
struct WorkArea {
  PhysicalPosition position;
  PhysicalSize size;
};

constexpr auto describe(Of<WorkArea>) {
  using W = WorkArea;
  return record<W>("WorkArea", "window", "", field("position", &W::position),
                   field("size", &W::size));
}

struct Monitor {
  std::string name;
  PhysicalSize size;
  PhysicalPosition position;
  WorkArea work_area;
  // Physical pixels per logical pixel: a size of 3840 physical pixels at a factor of 2.0 is 1920
  // logical ones. The default of 1.0 makes the two units equal, and a factor of 0 would break any
  // division by it.
  double scale_factor = 1.0;
};

constexpr auto describe(Of<Monitor>) {
  using M = Monitor;
  // The keys are in camel case although the members are not: work_area goes out as "workArea" and
  // scale_factor as "scaleFactor". The page reads these spellings, so changing a literal changes
  // the wire format.
  return record<M>("Monitor", "window", "", field("name", &M::name), field("size", &M::size),
                   field("position", &M::position),
                   field("workArea", &M::work_area, "The part not taken by panels and docks."),
                   field("scaleFactor", &M::scale_factor));
}

namespace framework {

// ---- dialog, fs ------------------------------------------------------------------------------

struct DialogOpen {
  static constexpr std::string_view name = "plugin:dialog|open";
  static constexpr std::string_view doc =
      "Asks for files or folders: one path, or a list when `multiple` is set; null when the\n"
      "user cancelled.";
  using Answer = std::optional<OneOf<std::string, std::vector<std::string>>>;
  // Pairs a wire key with the member that receives its value. It can name members declared further
  // down because the body of a member function is compiled as if the class were already complete.
  // A member that is not listed here is not filled from the call and keeps its initial value.
  static constexpr auto arguments() {
    return std::tuple{argument("options", &DialogOpen::options)};
  }
  // Optional, so the struct can tell a call that gave no options from one that gave them.
  std::optional<OpenDialogOptions> options;
};

struct DialogSave {
  static constexpr std::string_view name = "plugin:dialog|save";
  static constexpr std::string_view doc =
      "Asks where to save; null when the user cancelled. The chosen file may then be written\n"
      "with `fs.writeTextFile`.";
  using Answer = std::optional<std::string>;
  // The answer holds at most one path, never a list as with DialogOpen, so a caller handles just
  // two cases: a path or null.
  static constexpr auto arguments() {
    return std::tuple{argument("options", &DialogSave::options)};
  }
  std::optional<SaveDialogOptions> options;
};

// The arguments of the message, ask and confirm dialogs.
struct MessageDialogCall : MessageDialogOptions {
  // The pointers are to members of the base, which the derived commands inherit, so one list
  // serves message, ask and confirm alike. A new dialog field has to be added to this tuple as
  // well, or calls cannot set it. This struct has no name or Answer and is therefore not a command
  // itself.
  static constexpr auto arguments() {
    using M = MessageDialogOptions;
    return std::tuple{argument("message", &M::message), argument("title", &M::title),
                      argument("kind", &M::kind), argument("ok_label", &M::ok_label),
                      argument("cancel_label", &M::cancel_label)};
  }
};

struct DialogMessage : MessageDialogCall {
  static constexpr std::string_view name = "plugin:dialog|message";
  static constexpr std::string_view doc = "Shows a message until the user closes it.";
  using Answer = Unit;
};

struct DialogAsk : MessageDialogCall {
  static constexpr std::string_view name = "plugin:dialog|ask";
  static constexpr std::string_view doc = "Asks a yes/no question: true for yes.";
  using Answer = bool;
};

// Has the same arguments and answer type as DialogAsk but stays a separate type, since a command's
// place in a list is looked up by its type (index_in), and an alias would make the two commands
// one.
struct DialogConfirm : MessageDialogCall {
  static constexpr std::string_view name = "plugin:dialog|confirm";
  static constexpr std::string_view doc = "Asks for a confirmation: true for ok.";
  using Answer = bool;
};

// Comes after DialogSave in the same run, with the path which that dialog answered. A path
// remembered from an earlier run does not count as chosen, so the user has to be asked again.
struct FsWriteTextFile {
  static constexpr std::string_view name = "plugin:fs|write_text_file";
  static constexpr std::string_view doc =
      "Writes the text to a file chosen in the save dialog during this run; any other path is\n"
      "refused.";
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("path", &FsWriteTextFile::path),
                      argument("contents", &FsWriteTextFile::contents)};
  }
  std::string path;
  // The whole text travels in one call and is held in memory; there is no offset or append
  // argument for sending it in parts.
  std::string contents;
};

// ---- shell, process, updater -----------------------------------------------------------------

struct ShellOpen {
  static constexpr std::string_view name = "plugin:shell|open";
  static constexpr std::string_view doc =
      "Opens a \"mailto:\", \"tel:\", \"http://\" or \"https://\" address with the system.";
  using Answer = Unit;
  // `with` is declared even though no program may be named: this way the value reaches the body,
  // which can tell such a call from a plain one.
  static constexpr auto arguments() {
    return std::tuple{argument("path", &ShellOpen::path), argument("with", &ShellOpen::with)};
  }
  std::string path;
  std::optional<std::string> with;  // a named program: always refused
};

struct ProcessRestart {
  static constexpr std::string_view name = "plugin:process|restart";
  static constexpr std::string_view doc = "Starts the program again and ends this run.";
  using Answer = Unit;
};

// An empty answer means that there is no newer version, which is not an error; a failed check can
// still be reported separately through the Result around the answer.
struct UpdaterCheck {
  static constexpr std::string_view name = "plugin:updater|check";
  static constexpr std::string_view doc =
      "Asks the update service for a newer version; null when there is none.";
  using Answer = std::optional<UpdateOffer>;
};

struct UpdaterDownloadAndInstall {
  static constexpr std::string_view name = "plugin:updater|download_and_install";
  static constexpr std::string_view doc =
      "Downloads the offered update, verifies its signature and installs it.";
  using Answer = Unit;
  // The number is all that the call says about the update. The page sends neither an address nor a
  // signature, so what gets installed is not described by the caller.
  static constexpr auto arguments() {
    return std::tuple{argument("rid", &UpdaterDownloadAndInstall::rid)};
  }
  std::uint32_t rid = 0;
};

// ---- window ----------------------------------------------------------------------------------

// A call on the calling window without arguments: a question, or an action that answers nothing.
template <const std::string_view& Name, class A>
struct WindowQuery {
  // The parameter is a reference, so the argument must be a constexpr object with static storage,
  // like those in `names`; a string literal cannot be passed directly. The struct has no doc,
  // arguments() or states, and build_specs accepts commands without them. Two aliases with the
  // same name object and answer would be one and the same type.
  static constexpr std::string_view name = Name;
  using Answer = A;
};

namespace names {
// `inline` gives each name a single address across the program. The address is part of the
// WindowQuery type made from it, so with a plain constexpr, which has a separate copy per source
// file, WindowInnerSize would be a different type in each of them.
inline constexpr std::string_view kInnerSize = "plugin:window|inner_size";
inline constexpr std::string_view kOuterSize = "plugin:window|outer_size";
inline constexpr std::string_view kScaleFactor = "plugin:window|scale_factor";
// Inner means the content area, outer includes the frame. With a 30-pixel title bar and no other
// border, an outer y of 100 goes with an inner y of 130.
inline constexpr std::string_view kInnerPosition = "plugin:window|inner_position";
inline constexpr std::string_view kOuterPosition = "plugin:window|outer_position";
inline constexpr std::string_view kCursorPosition = "plugin:window|cursor_position";
inline constexpr std::string_view kTitle = "plugin:window|title";
inline constexpr std::string_view kTheme = "plugin:window|theme";
inline constexpr std::string_view kIsMaximized = "plugin:window|is_maximized";
inline constexpr std::string_view kIsMinimized = "plugin:window|is_minimized";
inline constexpr std::string_view kIsFullscreen = "plugin:window|is_fullscreen";
inline constexpr std::string_view kIsFocused = "plugin:window|is_focused";
inline constexpr std::string_view kIsVisible = "plugin:window|is_visible";
inline constexpr std::string_view kIsDecorated = "plugin:window|is_decorated";
inline constexpr std::string_view kIsResizable = "plugin:window|is_resizable";
inline constexpr std::string_view kIsMaximizable = "plugin:window|is_maximizable";
inline constexpr std::string_view kIsMinimizable = "plugin:window|is_minimizable";
inline constexpr std::string_view kIsClosable = "plugin:window|is_closable";
inline constexpr std::string_view kIsEnabled = "plugin:window|is_enabled";
inline constexpr std::string_view kIsAlwaysOnTop = "plugin:window|is_always_on_top";
// The current and the primary monitor are answered as optionals, so the page must handle null; the
// available monitors come as a list, which may be empty.
inline constexpr std::string_view kCurrentMonitor = "plugin:window|current_monitor";
inline constexpr std::string_view kPrimaryMonitor = "plugin:window|primary_monitor";
inline constexpr std::string_view kAvailableMonitors = "plugin:window|available_monitors";
inline constexpr std::string_view kGetAllWindows = "plugin:window|get_all_windows";
inline constexpr std::string_view kCenter = "plugin:window|center";
inline constexpr std::string_view kStartDragging = "plugin:window|start_dragging";
// The wire name contains "internal_", which the constant's name does not show. Lookup compares the
// full text, so the page must send it exactly like this.
inline constexpr std::string_view kToggleMaximize = "plugin:window|internal_toggle_maximize";
}  // namespace names

// Physical pixels.
using WindowInnerSize = WindowQuery<names::kInnerSize, PhysicalSize>;
using WindowOuterSize = WindowQuery<names::kOuterSize, PhysicalSize>;
using WindowScaleFactor = WindowQuery<names::kScaleFactor, double>;
using WindowInnerPosition = WindowQuery<names::kInnerPosition, PhysicalPosition>;
using WindowOuterPosition = WindowQuery<names::kOuterPosition, PhysicalPosition>;
using WindowCursorPosition = WindowQuery<names::kCursorPosition, PhysicalPosition>;
using WindowTitle = WindowQuery<names::kTitle, std::string>;
using WindowTheme = WindowQuery<names::kTheme, std::string>;  // "light" or "dark"
using WindowIsMaximized = WindowQuery<names::kIsMaximized, bool>;
using WindowIsMinimized = WindowQuery<names::kIsMinimized, bool>;
using WindowIsFullscreen = WindowQuery<names::kIsFullscreen, bool>;
using WindowIsFocused = WindowQuery<names::kIsFocused, bool>;
using WindowIsVisible = WindowQuery<names::kIsVisible, bool>;
using WindowIsDecorated = WindowQuery<names::kIsDecorated, bool>;
using WindowIsResizable = WindowQuery<names::kIsResizable, bool>;
using WindowIsMaximizable = WindowQuery<names::kIsMaximizable, bool>;
using WindowIsMinimizable = WindowQuery<names::kIsMinimizable, bool>;
using WindowIsClosable = WindowQuery<names::kIsClosable, bool>;
using WindowIsEnabled = WindowQuery<names::kIsEnabled, bool>;
using WindowIsAlwaysOnTop = WindowQuery<names::kIsAlwaysOnTop, bool>;
using WindowCurrentMonitor = WindowQuery<names::kCurrentMonitor, std::optional<Monitor>>;
using WindowPrimaryMonitor = WindowQuery<names::kPrimaryMonitor, std::optional<Monitor>>;
using WindowAvailableMonitors = WindowQuery<names::kAvailableMonitors, std::vector<Monitor>>;
using WindowGetAllWindows = WindowQuery<names::kGetAllWindows, std::vector<std::string>>;
// Actions on the calling window.
using WindowCenter = WindowQuery<names::kCenter, Unit>;
using WindowStartDragging = WindowQuery<names::kStartDragging, Unit>;
using WindowToggleMaximize = WindowQuery<names::kToggleMaximize, Unit>;

// The unit differs from that of WindowInnerSize, which answers physical pixels. At a scale factor
// of 1.5, setting 800 by 600 gives an inner size of 1200 by 900, so a size that was read has to be
// divided by the factor before it is set again.
struct WindowSetSize {
  static constexpr std::string_view name = "plugin:window|set_size";
  static constexpr std::string_view doc = "Sets the inner size, in logical pixels.";
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("width", &WindowSetSize::width),
                      argument("height", &WindowSetSize::height)};
  }
  // Floating point, because logical sizes need not be whole: 1001 physical pixels at a factor of 2
  // are 500.5 logical ones.
  double width = 0;
  double height = 0;
};

// Takes the point in the same unit as the position and size in Monitor. For example, x = 2000 lies
// within a monitor that starts at x = 1920 and is 1280 wide, as that one reaches to 3200. A point
// in a gap between monitors gives null.
struct WindowMonitorFromPoint {
  static constexpr std::string_view name = "plugin:window|monitor_from_point";
  static constexpr std::string_view doc =
      "The monitor that holds the point (physical pixels); null when none does.";
  using Answer = std::optional<Monitor>;
  static constexpr auto arguments() {
    return std::tuple{argument("x", &WindowMonitorFromPoint::x),
                      argument("y", &WindowMonitorFromPoint::y)};
  }
  double x = 0;
  double y = 0;
};

// ---- window-state ----------------------------------------------------------------------------

struct WindowStateFilename {
  static constexpr std::string_view name = "plugin:window-state|filename";
  static constexpr std::string_view doc = "The name of the file that keeps the windows' places.";
  using Answer = std::string;
};

// Takes no arguments: the window is the one that makes the call, so a page cannot name another
// window here. The same holds for WindowStateRestore.
struct WindowStateSave {
  static constexpr std::string_view name = "plugin:window-state|save_window_state";
  static constexpr std::string_view doc = "Keeps the calling window's place for the next run.";
  using Answer = Unit;
};

// The counterpart of WindowStateSave, though the wire names do not match: "save_window_state"
// there, "restore_state" here.
struct WindowStateRestore {
  static constexpr std::string_view name = "plugin:window-state|restore_state";
  static constexpr std::string_view doc =
      "Puts the calling window back where it was kept, as far as the monitors present allow.";
  using Answer = Unit;
};

// ---- app, event ------------------------------------------------------------------------------

struct AppVersion {
  static constexpr std::string_view name = "plugin:app|version";
  using Answer = std::string;
};

struct AppName {
  static constexpr std::string_view name = "plugin:app|name";
  using Answer = std::string;
};

struct AppIdentifier {
  static constexpr std::string_view name = "plugin:app|identifier";
  using Answer = std::string;
};

// The answered id is what EventUnlisten takes as event_id. If this call answers 7, the
// subscription is ended with the same event name and event_id 7, not with the handler number that
// was sent.
struct EventListen {
  static constexpr std::string_view name = "plugin:event|listen";
  static constexpr std::string_view doc =
      "Subscribes to an event; answers the subscription's id. Events go to every window, so the\n"
      "page keeps its own record of who listens.";
  using Answer = std::uint32_t;
  static constexpr auto arguments() {
    return std::tuple{argument("event", &EventListen::event),
                      argument("handler", &EventListen::handler)};
  }
  std::string event;
  std::optional<std::uint32_t> handler;  // the page's own listener id
};

struct EventUnlisten {
  static constexpr std::string_view name = "plugin:event|unlisten";
  static constexpr std::string_view doc = "Ends a subscription.";
  using Answer = Unit;
  static constexpr auto arguments() {
    return std::tuple{argument("event", &EventUnlisten::event),
                      argument("event_id", &EventUnlisten::event_id)};
  }
  std::string event;
  // Required in meaning although it has a default: the 0 only keeps the member from being
  // uninitialized before decoding.
  std::uint32_t event_id = 0;
};

}  // namespace framework

// In the order of the page's bindings.
using AllFrameworkCommands = CommandList<
    framework::DialogOpen, framework::DialogSave, framework::DialogMessage, framework::DialogAsk,
    framework::DialogConfirm, framework::FsWriteTextFile, framework::ShellOpen,
    framework::ProcessRestart, framework::UpdaterCheck, framework::UpdaterDownloadAndInstall,
    framework::WindowInnerSize, framework::WindowOuterSize, framework::WindowScaleFactor,
    framework::WindowSetSize, framework::WindowCenter, framework::WindowStartDragging,
    framework::WindowToggleMaximize, framework::WindowInnerPosition, framework::WindowOuterPosition,
    framework::WindowCursorPosition, framework::WindowTitle, framework::WindowTheme,
    framework::WindowIsMaximized, framework::WindowIsMinimized, framework::WindowIsFullscreen,
    framework::WindowIsFocused, framework::WindowIsVisible, framework::WindowIsDecorated,
    framework::WindowIsResizable, framework::WindowIsMaximizable, framework::WindowIsMinimizable,
    framework::WindowIsClosable, framework::WindowIsEnabled, framework::WindowIsAlwaysOnTop,
    framework::WindowCurrentMonitor, framework::WindowPrimaryMonitor,
    framework::WindowAvailableMonitors, framework::WindowMonitorFromPoint,
    framework::WindowGetAllWindows, framework::WindowStateFilename, framework::WindowStateSave,
    framework::WindowStateRestore, framework::AppVersion, framework::AppName,
    framework::AppIdentifier, framework::EventListen, framework::EventUnlisten>;

// Every framework command the programs answer, in the list's order.
std::span<const CommandSpec> framework_table();

// The entry of the full name ("plugin:window|center"), matched byte for byte.
const CommandSpec* find_framework_command(std::string_view full_name);

}  // namespace doroze
