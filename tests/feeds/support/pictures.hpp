#pragma once
// Pictures made at test time for the image tests.

#include <string>

namespace doroze::testing {

// A gradient of `bands` 8-bit samples (3 RGB, 4 RGBA), with `frames` pages stacked for an
// animation, saved by libvips in the format `suffix` names (".jpg", ".png", ".gif", ".webp").
std::string make_picture(int width, int height, int bands, const char* suffix, int frames = 1);

}  // namespace doroze::testing
