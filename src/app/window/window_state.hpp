#pragma once
// The saved geometry of the windows, kept in ".window-state.json" across runs: an object from
// window label to the geometry's table below, written pretty-printed, read strictly.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "desktop/window_geometry.hpp"
#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {

// The four numbers are needed; a flag left out keeps its default.
constexpr auto describe(Of<WindowGeometry>) {
  using G = WindowGeometry;
  return record<G>("WindowGeometry", "window", "", field("width", &G::width),
                   field("height", &G::height), field("x", &G::x), field("y", &G::y),
                   field("maximized", &G::maximized).may_be_absent(),
                   field("visible", &G::visible).may_be_absent(),
                   field("decorated", &G::decorated).may_be_absent(),
                   field("fullscreen", &G::fullscreen).may_be_absent());
}

// Window label -> geometry.
using WindowStates = std::map<std::string, WindowGeometry>;

// "<app identifier folder>/.window-state.json".
std::filesystem::path window_state_file();

// A missing file gives no states; a damaged one is kept aside and gives none.
WindowStates load_window_states(const std::filesystem::path& file);

// Written atomically, pretty-printed.
Result<void> save_window_states(const std::filesystem::path& file, const WindowStates& states);

// A window size no larger than a monitor's work area.
std::pair<int32_t, int32_t> fit_to_area(std::pair<int32_t, int32_t> size, const MonitorArea& area);

// What of a saved geometry may be applied on the monitors present now: the size when it is
// positive, cut to the work area of the monitor the window shows on (else the first one); the
// position only when the window would show on one of them.
RestorePlan plan_restore(const WindowGeometry& saved, const std::vector<MonitorArea>& monitors);

}  // namespace doroze
