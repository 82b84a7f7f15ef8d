/*
 * Encodes synthetic pictures with libvips for feed tests and reads single pixels back, so a test
 * can check what image handling did to them. Both makers start the library, fill a pixel buffer,
 * and return the encoded file as a string; grey_at leaves the start to an earlier call.
 */
#include "feeds/support/pictures.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <vector>

#include "feeds/images/picture.hpp"

namespace doroze::testing {

std::string make_picture(int width, int height, int bands, const char* suffix, int frames) {
  const Result<void> started = feeds::Picture::ensure_library();
  EXPECT_TRUE(started.ok()) << started.error();
  // Frames are stacked in one tall image: three frames of 10 by 20 make 10 by 60. The cast comes
  // first so that the whole product is computed in size_t.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * frames * bands);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<unsigned char>(i * 7 % 251);
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width,
                                                     height * frames, bands, VIPS_FORMAT_UCHAR);
  // Tells the encoder where each frame ends; without it the stack would be saved as a single tall
  // picture.
  if (frames > 1) vips_image_set_int(image, "page-height", height);
  void* buffer = nullptr;
  size_t length = 0;
  EXPECT_EQ(vips_image_write_to_buffer(image, suffix, &buffer, &length, nullptr), 0)
      << vips_error_buffer();
  // The bytes are copied out before g_free releases the buffer that libvips allocated.
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  g_object_unref(image);
  return bytes;
}

std::string make_oriented_photo(int width, int height, int orientation) {
  const Result<void> started = feeds::Picture::ensure_library();
  EXPECT_TRUE(started.ok()) << started.error();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  // The upper half is white and the lower half black, so a turn shows in a pixel or two. With a
  // height of 5, rows 0 and 1 are white.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x)
      pixels[static_cast<std::size_t>(y) * width * 3 + x] = y < height / 2 ? 255 : 0;
  VipsImage* image = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3,
                                                     VIPS_FORMAT_UCHAR);
  // Only the tag is set; the pixels stay unturned, so `width` and `height` are the stored size,
  // not the displayed one.
  vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
  void* buffer = nullptr;
  size_t length = 0;
  EXPECT_EQ(vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, nullptr), 0)
      << vips_error_buffer();
  std::string bytes(static_cast<const char*>(buffer), length);
  g_free(buffer);
  g_object_unref(image);
  return bytes;
}

// Returns the first band's value, which is the grey level where the bands are equal, or -1 when
// the bytes can't be read or the point lies outside the picture.
int grey_at(const std::string& bytes, int x, int y) {
  VipsImage* image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
  if (image == nullptr) return -1;
  double* values = nullptr;
  int count = 0;
  const int status = vips_getpoint(image, &values, &count, x, y, nullptr);
  const int grey = status == 0 && count > 0 ? static_cast<int>(values[0]) : -1;
  g_free(values);
  g_object_unref(image);
  return grey;
}

}  // namespace doroze::testing
