#pragma once
// Pictures made at test time for the image tests.

#include <string>

namespace doroze::testing {

// A gradient of `bands` 8-bit samples (3 RGB, 4 RGBA), with `frames` pages stacked for an
// animation, saved by libvips in the format `suffix` names (".jpg", ".png", ".gif", ".webp").
std::string make_picture(int width, int height, int bands, const char* suffix, int frames = 1);

// A JPEG photo whose top half is white and bottom half black, as the camera stored it, with the
// EXIF `orientation` (1 to 8) that says how it is seen.
std::string make_oriented_photo(int width, int height, int orientation);

// The grey level (0 to 255) of the pixel at x, y of a picture file's bytes; -1 when they do not
// decode.
int grey_at(const std::string& bytes, int x, int y);

}  // namespace doroze::testing
