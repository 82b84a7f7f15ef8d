#pragma once
// The page names a face before each generic family of its font stacks. Where that face is not
// installed, every style the page draws with costs the engine's font matching a failed look-up
// before it falls to the generic family, a good part of the page's first layout. The window hands
// the page the generic family alone for those stacks: what is drawn is the same.

#include <string>
#include <string_view>

namespace doroze::gtk {

// Whether the system's fonts include `family` (under any of its names).
bool face_installed(std::string_view family);

// A style sheet that sets each of the page's stacks whose face is missing to its generic family
// (empty when every face is there).
std::string stacks_without_missing_faces();

}  // namespace doroze::gtk
