#pragma once
// Icon files (ICO), the usual form of a site's /favicon.ico: a directory of images, each a PNG
// or a bitmap without its file header. The best of them (the largest, then the deepest) is
// given as a PNG file that the picture decoder reads like any other.

#include <optional>
#include <string>
#include <string_view>

namespace doroze::feeds {

// The best image of an icon file as PNG bytes; none when the bytes are no icon file or its best
// image cannot be read (a bitmap of a depth other than 1, 4, 8, 24 or 32 bits, a compressed
// one, or one whose data runs past the file).
std::optional<std::string> icon_picture(std::string_view bytes);

// RGBA pixels (top row first, 4 bytes a pixel) as an uncompressed PNG file.
std::string rgba_png(const std::string& rgba, int width, int height);

}  // namespace doroze::feeds
