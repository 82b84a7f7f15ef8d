#pragma once
// The saved geometry of the windows, kept in ".window-state.json" across runs.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop/window_geometry.hpp"
#include "support/result.hpp"

namespace doroze {

// Window label -> geometry.
using WindowStates = std::map<std::string, WindowGeometry>;

// "<app identifier folder>/.window-state.json".
std::filesystem::path window_state_file();

// A missing file gives no states; a damaged one is kept aside and gives none.
WindowStates load_window_states(const std::filesystem::path& file);

// Written atomically, pretty-printed.
Result<void> save_window_states(const std::filesystem::path& file, const WindowStates& states);

// What of a saved geometry may be applied on the monitors present now: the size when it is
// positive, the position only when the window would show on one of them.
RestorePlan plan_restore(const WindowGeometry& saved, const std::vector<MonitorArea>& monitors);

}  // namespace doroze
