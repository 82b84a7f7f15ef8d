#pragma once
// Local image files the page may load by path (the asset address of a file): regular files of
// image media types only.

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace doroze {

struct LocalImage {
  std::string body;
  std::string_view media_type;
};

// The image media type of a file name by its extension, or empty for anything else.
std::string_view image_media_type(std::string_view file_name);

// `path` is the absolute path, already percent-decoded. Anything but a readable regular file of
// an image type is refused.
Result<LocalImage> read_local_image(std::string_view path);

}  // namespace doroze
