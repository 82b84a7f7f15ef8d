// The picture module: the codec table over libvips.
#include <vips/vips.h>

#include <cstdint>

#include "feeds/images/picture_codec.hpp"

namespace doroze::feeds {
namespace {

// Takes over the reference a libvips call handed out (none for null).
ImageRef adopt_image(VipsImage* image) {
  if (image == nullptr) return {};
  return ImageRef(image, [](VipsImage* owned) { g_object_unref(owned); });
}

void start() {
  if (VIPS_INIT("doroze") != 0) vips_error_clear();
  // Pictures are reduced one at a time; the operation cache only holds memory.
  vips_cache_set_max(0);
}

// The library's error text, taken out of its buffer.
Err vips_failure(std::string_view fallback) {
  std::string text = vips_error_buffer();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return fail(text.empty() ? std::string(fallback) : text);
}

int width(VipsImage* image) { return vips_image_get_width(image); }
int height(VipsImage* image) { return vips_image_get_height(image); }
bool has_alpha(VipsImage* image) { return vips_image_hasalpha(image) != 0; }

bool turned_sideways(VipsImage* image) { return vips_image_get_orientation_swap(image) != 0; }

Result<ImageRef> upright(VipsImage* image) {
  const int orientation = vips_image_get_orientation(image);
  if (orientation <= 1 || orientation > 8) {
    g_object_ref(image);
    return adopt_image(image);
  }
  // Turning reads the pixels out of order, which a sequential load cannot give: the (already
  // reduced) image is held in memory first.
  VipsImage* held = vips_image_copy_memory(image);
  ImageRef held_ref = adopt_image(held);
  if (!held_ref) return vips_failure("The image could not be turned upright");
  VipsImage* turned = nullptr;
  const int status = vips_autorot(held, &turned, nullptr);
  ImageRef result = adopt_image(turned);
  if (status != 0 || !result) return vips_failure("The image could not be turned upright");
  return result;
}

// The loader of each kind; every one takes the same options.
using Loader = int (*)(void* data, size_t length, VipsImage** out, ...);

Loader loader_of(PictureKind kind) {
  switch (kind) {
    case PictureKind::Jpeg:
      return vips_jpegload_buffer;
    case PictureKind::Png:
      return vips_pngload_buffer;
    case PictureKind::Gif:
      return vips_gifload_buffer;
    case PictureKind::Webp:
      return vips_webpload_buffer;
    case PictureKind::None:
      break;
  }
  return nullptr;
}

// Pictures up to this many pixels are worked on by one thread: an article's pictures are
// decoded, resized and encoded in a few milliseconds, less than the library's worker threads
// take to start and hand tiles to each other. Larger ones (a camera's photograph) keep the
// library's default, one worker per core.
constexpr std::int64_t kOneWorkerUpToPixels = 4'000'000;

Result<ImageRef> decode(std::string_view bytes, PictureKind kind) {
  const Loader load = loader_of(kind);
  if (load == nullptr) return fail("The image format could not be determined");
  VipsImage* image = nullptr;
  // Loaders read the header now and decode pixels only when they are asked for, so a size
  // check runs before any pixel is decoded. A truncated file fails instead of being padded
  // with grey.
  const int status = load(const_cast<char*>(bytes.data()), bytes.size(), &image, "access",
                          VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
  ImageRef decoded = adopt_image(image);
  if (status != 0 || !decoded) return vips_failure("The image could not be read");
  // Every image made from this one carries the hint, so the encoding's thread pool, which
  // runs the whole chain, follows it.
  if (std::int64_t{width(image)} * height(image) <= kOneWorkerUpToPixels) {
    vips_image_set_int(image, VIPS_META_CONCURRENCY, 1);
  }
  return decoded;
}

Result<ImageRef> flatten_on_white(VipsImage* image) {
  VipsImage* flat = nullptr;
  VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
  const int flattened = vips_flatten(image, &flat, "background", white, nullptr);
  vips_area_unref(VIPS_AREA(white));
  ImageRef result = adopt_image(flat);
  if (flattened != 0 || !result) return vips_failure("The image could not be read");
  return result;
}

Result<ImageRef> resize(VipsImage* image, int width, int height) {
  const double hscale = static_cast<double>(width) / vips_image_get_width(image);
  const double vscale = static_cast<double>(height) / vips_image_get_height(image);
  VipsImage* out = nullptr;
  const int resized =
      vips_resize(image, &out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
  ImageRef result = adopt_image(out);
  if (resized != 0 || !result) return vips_failure("The image could not be resized");
  if (vips_image_get_width(out) == width && vips_image_get_height(out) == height) return result;
  // The resampler may round a side the other way; cut or pad the last pixel row.
  VipsImage* exact = nullptr;
  const int placed = vips_gravity(out, &exact, VIPS_COMPASS_DIRECTION_NORTH_WEST, width, height,
                                  "extend", VIPS_EXTEND_COPY, nullptr);
  ImageRef exact_ref = adopt_image(exact);
  if (placed != 0 || !exact_ref) return vips_failure("The image could not be resized");
  return exact_ref;
}

// The bytes of a buffer the library wrote, freed once they are copied.
std::string take_buffer(void* buffer, size_t length) {
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  return bytes;
}

Result<std::string> encode_jpeg(VipsImage* image, int quality) {
  const int bands = vips_image_get_bands(image);
  if (vips_image_get_format(image) != VIPS_FORMAT_UCHAR || (bands != 1 && bands != 3) ||
      has_alpha(image))
    return fail("JPEG encoding needs 8-bit grey or RGB samples without alpha");
  void* buffer = nullptr;
  size_t length = 0;
  if (vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0)
    return vips_failure("The image could not be encoded");
  return take_buffer(buffer, length);
}

Result<std::string> encode_as(VipsImage* image, const std::string& suffix) {
  void* buffer = nullptr;
  size_t length = 0;
  if (suffix.empty() ||
      vips_image_write_to_buffer(image, suffix.c_str(), &buffer, &length, nullptr) != 0)
    return vips_failure("No image format is known for \"" + suffix + "\"");
  return take_buffer(buffer, length);
}

constexpr PictureCodec kCodec{kPictureCodecAbi, start,           width,       height,
                              has_alpha,        turned_sideways, upright,     decode,
                              flatten_on_white, resize,          encode_jpeg, encode_as};

}  // namespace
}  // namespace doroze::feeds

extern "C" __attribute__((visibility("default"))) const doroze::feeds::PictureCodec*
doroze_picture_codec() {
  return &doroze::feeds::kCodec;
}
