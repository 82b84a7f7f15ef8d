#include "feeds/images/picture.hpp"

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace doroze::feeds {
namespace {

void start_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("doroze") != 0) vips_error_clear();
    // Pictures are reduced one at a time; the operation cache only holds memory.
    vips_cache_set_max(0);
  });
}

// The library's error text, taken out of its buffer.
std::string vips_failure(std::string_view fallback) {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? std::string(fallback) : text;
}

enum class Kind { None, Jpeg, Png, Gif, Webp };

Kind picture_kind(std::string_view b) {
  if (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) return Kind::Jpeg;
  if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return Kind::Png;
  if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
    return Kind::Gif;
  if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0)
    return Kind::Webp;
  return Kind::None;
}

long round_half_away(double value) { return std::lround(value); }

}  // namespace

void Picture::ensure_library() { start_vips(); }

void Picture::Unref::operator()(VipsImage* image) const {
  if (image != nullptr) g_object_unref(image);
}

int Picture::width() const { return vips_image_get_width(image_.get()); }
int Picture::height() const { return vips_image_get_height(image_.get()); }
bool Picture::has_alpha() const { return vips_image_hasalpha(image_.get()) != 0; }

bool is_decodable_picture(std::string_view bytes) { return picture_kind(bytes) != Kind::None; }

Result<Picture> decode_picture(std::string_view bytes) {
  start_vips();
  const Kind kind = picture_kind(bytes);
  if (kind == Kind::None) return fail("The image format could not be determined");
  VipsImage* image = nullptr;
  // Loaders read the header now and decode pixels only when they are asked for, so the size
  // check below runs before any pixel is decoded. A truncated file fails instead of being
  // padded with grey.
  void* data = const_cast<char*>(bytes.data());
  int status = -1;
  switch (kind) {
    case Kind::Jpeg:
      status = vips_jpegload_buffer(data, bytes.size(), &image, "access", VIPS_ACCESS_SEQUENTIAL,
                                    "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
      break;
    case Kind::Png:
      status = vips_pngload_buffer(data, bytes.size(), &image, "access", VIPS_ACCESS_SEQUENTIAL,
                                   "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
      break;
    case Kind::Gif:
      status = vips_gifload_buffer(data, bytes.size(), &image, "access", VIPS_ACCESS_SEQUENTIAL,
                                   "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
      break;
    case Kind::Webp:
      status = vips_webpload_buffer(data, bytes.size(), &image, "access", VIPS_ACCESS_SEQUENTIAL,
                                    "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
      break;
    case Kind::None:
      break;
  }
  if (status != 0 || image == nullptr) return fail(vips_failure("The image could not be read"));
  Picture picture(image);
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(picture.width(), 0));
  const std::uint64_t h = static_cast<std::uint64_t>(std::max(picture.height(), 0));
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
    return fail("The image is too large (" + std::to_string(w) + "x" + std::to_string(h) +
                " pixels)");
  if (kind == Kind::Gif && picture.has_alpha()) {
    // A GIF's transparency is one palette entry; on white it looks as it does on a page.
    VipsImage* flat = nullptr;
    VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
    int flattened = vips_flatten(image, &flat, "background", white, nullptr);
    vips_area_unref(VIPS_AREA(white));
    if (flattened != 0) return fail(vips_failure("The image could not be read"));
    return Picture(flat);
  }
  return picture;
}

Size fitted_size(int width, int height, int box_width, int box_height) {
  double ratio =
      std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
  auto side = [&](int v) {
    long r = round_half_away(v * ratio);
    return static_cast<int>(std::clamp<long>(r, 1, std::numeric_limits<int>::max()));
  };
  return Size{side(width), side(height)};
}

Size stored_size(int width, int height) {
  if (width <= kStoredImageWidth) return Size{width, height};
  float box = static_cast<float>(height) * (static_cast<float>(kStoredImageWidth) / width);
  double truncated = std::trunc(static_cast<double>(box));
  // A strip so thin that the cut height is 0 keeps one row rather than shrinking to a dot.
  std::uint32_t box_height = truncated < 1 ? 1
                             : truncated >= std::numeric_limits<std::uint32_t>::max()
                                 ? std::numeric_limits<std::uint32_t>::max()
                                 : static_cast<std::uint32_t>(truncated);
  int box_h =
      static_cast<int>(std::min<std::uint32_t>(box_height, std::numeric_limits<int>::max()));
  return fitted_size(width, height, kStoredImageWidth, box_h);
}

Result<Picture> resample_to(const Picture& picture, Size size) {
  if (size.width == picture.width() && size.height == picture.height()) return picture;
  double hscale = static_cast<double>(size.width) / picture.width();
  double vscale = static_cast<double>(size.height) / picture.height();
  VipsImage* out = nullptr;
  if (vips_resize(picture.image_.get(), &out, hscale, "vscale", vscale, "kernel",
                  VIPS_KERNEL_LANCZOS3, nullptr) != 0)
    return fail(vips_failure("The image could not be resized"));
  Picture resized(out);
  if (resized.width() != size.width || resized.height() != size.height) {
    // The resampler may round a side the other way; cut or pad the last pixel row.
    VipsImage* exact = nullptr;
    if (vips_gravity(out, &exact, VIPS_COMPASS_DIRECTION_NORTH_WEST, size.width, size.height,
                     "extend", VIPS_EXTEND_COPY, nullptr) != 0)
      return fail(vips_failure("The image could not be resized"));
    return Picture(exact);
  }
  return resized;
}

Result<Picture> fit_into_box(const Picture& picture, int box_width, int box_height) {
  if (picture.width() == box_width && picture.height() == box_height) return picture;
  return resample_to(picture,
                     fitted_size(picture.width(), picture.height(), box_width, box_height));
}

Result<Picture> shrink_for_storing(const Picture& picture) {
  if (picture.width() <= kStoredImageWidth) return picture;
  return resample_to(picture, stored_size(picture.width(), picture.height()));
}

Result<std::string> encode_jpeg(const Picture& picture, int quality) {
  VipsImage* image = picture.image_.get();
  int bands = vips_image_get_bands(image);
  if (vips_image_get_format(image) != VIPS_FORMAT_UCHAR || (bands != 1 && bands != 3) ||
      picture.has_alpha())
    return fail("JPEG encoding needs 8-bit grey or RGB samples without alpha");
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0)
    return fail(vips_failure("The image could not be encoded"));
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

Result<std::string> encode_for_path(const Picture& picture, const std::filesystem::path& path) {
  const std::string suffix = path.extension().string();
  void* buffer = nullptr;
  size_t length = 0;
  if (suffix.empty() || vips_image_write_to_buffer(picture.image_.get(), suffix.c_str(), &buffer,
                                                   &length, nullptr) != 0)
    return fail(vips_failure("No image format is known for \"" + suffix + "\""));
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

}  // namespace doroze::feeds
