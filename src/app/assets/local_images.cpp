#include "app/assets/local_images.hpp"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <utility>

#include "support/ascii.hpp"
#include "support/files.hpp"

namespace doroze {

std::string_view image_media_type(std::string_view file_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes = {{
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".svg", "image/svg+xml"},
      {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},
      {".tif", "image/tiff"},
      {".tiff", "image/tiff"},
      {".apng", "image/apng"},
  }};
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(file_name.substr(dot));
  for (auto& c : ext) c = ascii_lower(c);
  for (const auto& [suffix, type] : kTypes) {
    if (suffix == ext) return type;
  }
  return {};
}

Result<LocalImage> read_local_image(std::string_view path) {
  const std::filesystem::path file(path);
  if (!file.is_absolute()) return fail(fmt::format("not an absolute path: {}", path));
  const auto type = image_media_type(file.filename().string());
  if (type.empty()) return fail(fmt::format("not an image file: {}", path));
  auto body = read_regular_file(file);
  if (!body) return fail(body.error());
  return LocalImage{std::move(*body), type};
}

}  // namespace doroze
