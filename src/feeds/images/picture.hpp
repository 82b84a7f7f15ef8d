#pragma once
// Pictures for stored articles, over libvips: decoding JPEG, PNG, GIF and WebP recognised from
// the bytes themselves, refusing before decoding what declares more than 40 megapixels or a
// side over 16,384 pixels, fitting into a box with the Lanczos3 filter, and writing JPEG (for
// previews and article images) or the format a favicon's file name asks for. A photo is always
// measured and written as it is seen: its EXIF orientation applied (after the reduction, when
// the picture is small). A progressive JPEG of more scans than its limit is refused too, as each
// scan costs a pass over the picture. libvips lives in the picture module (picture_codec.hpp),
// opened with the first picture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "feeds/images/picture_codec.hpp"
#include "feeds/limits/reading_limits.hpp"
#include "support/result.hpp"

namespace doroze::feeds {

inline constexpr std::uint64_t kMaxPicturePixels = 40'000'000;
inline constexpr int kMaxPictureSide = 16'384;
inline constexpr int kStoredImageWidth = 800;
inline constexpr int kStoredImageQuality = 80;
inline constexpr int kFaviconSide = 64;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

class Picture {
 public:
  // Opens the picture module and starts its library once for the process (every function here
  // does so itself); fails when the module cannot be opened.
  static Result<void> ensure_library();

  // The sides as the picture is seen, upright (a photo whose EXIF orientation turns it a
  // quarter has them swapped).
  int width() const;
  int height() const;
  bool has_alpha() const;

 private:
  friend Result<Picture> decode_picture(std::string_view bytes, const PictureLimits& limits);
  friend Result<Picture> resample_to(const Picture& picture, Size size);
  friend Result<std::string> encode_jpeg(const Picture& picture, int quality);
  friend Result<std::string> encode_for_path(const Picture& picture,
                                             const std::filesystem::path& path);
  Picture(const PictureCodec& codec, ImageRef image)
      : codec_(&codec),
        image_(std::move(image)),
        sideways_(codec_->turned_sideways(image_.get())) {}
  // The image upright, for writing.
  Result<ImageRef> upright() const;
  const PictureCodec* codec_;  // the module's table: it stays for the life of the process
  ImageRef image_;             // as stored, before its orientation is applied
  bool sideways_ = false;
};

// Whether the bytes are a JPEG, PNG, GIF or WebP file, by their signature.
bool is_decodable_picture(std::string_view bytes);

// The first frame of the picture. The bytes must stay alive while the picture is used. A JPEG
// of more scans than the limit is refused before decoding.
Result<Picture> decode_picture(std::string_view bytes, const PictureLimits& limits = {});

// The new size of a w×h picture fitted into a box: the smaller ratio, each side rounded half
// away from zero and at least 1.
Size fitted_size(int width, int height, int box_width, int box_height);

// The size a preview or article image is stored at: at most 800 wide, the box's height
// h × (800 ÷ w) in single precision cut toward zero.
Size stored_size(int width, int height);

// Resampled with Lanczos3 to exactly `size`.
Result<Picture> resample_to(const Picture& picture, Size size);

// Resampled to exactly fitted_size (unchanged when the picture already is box-sized).
Result<Picture> fit_into_box(const Picture& picture, int box_width, int box_height);

// Reduced by the stored-size rule (a picture at most 800 wide is kept as it is).
Result<Picture> shrink_for_storing(const Picture& picture);

// JPEG bytes; only 8-bit grey or RGB pictures can be encoded (alpha fails).
Result<std::string> encode_jpeg(const Picture& picture, int quality);

// The picture's bytes in the format the path's extension names (".png" for favicon.png).
Result<std::string> encode_for_path(const Picture& picture, const std::filesystem::path& path);

}  // namespace doroze::feeds
