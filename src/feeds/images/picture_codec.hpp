#pragma once
// The interface of the picture module (doroze-pictures), the one part of the program that links
// libvips and its codecs: loaded on the first picture, so that a program which shows no picture
// never maps them. The module and the programs are built together, so the table passes our own
// types; `abi` still tells a module of another build apart.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"

typedef struct _VipsImage VipsImage;

namespace doroze::feeds {

// One reference to an image (a GObject), dropped with the last copy; the module that made it
// gives it the deleter that drops the reference.
using ImageRef = std::shared_ptr<VipsImage>;

enum class PictureKind { None, Jpeg, Png, Gif, Webp };

inline constexpr std::uint32_t kPictureCodecAbi = 2;
inline constexpr const char* kPictureModuleName = "doroze-pictures";
inline constexpr const char* kPictureCodecSymbol = "doroze_picture_codec";

struct PictureCodec {
  std::uint32_t abi;
  // Starts the library once for the process.
  void (*start)();
  int (*width)(VipsImage* image);
  int (*height)(VipsImage* image);
  bool (*has_alpha)(VipsImage* image);
  // Whether the image's orientation tag (EXIF) turns it a quarter, so that its sides swap when
  // it is shown upright.
  bool (*turned_sideways)(VipsImage* image);
  // The image as its orientation tag says it is seen: turned and mirrored upright, the tag
  // gone (the image itself when it has none).
  Result<ImageRef> (*upright)(VipsImage* image);
  // The first frame, decoding pixels only when they are asked for; a truncated file fails.
  // The bytes must stay alive while the image is used.
  Result<ImageRef> (*decode)(std::string_view bytes, PictureKind kind);
  Result<ImageRef> (*flatten_on_white)(VipsImage* image);
  // Resampled with Lanczos3 to exactly width×height (a side the resampler rounds the other way
  // is cut, or padded with copies of its edge).
  Result<ImageRef> (*resize)(VipsImage* image, int width, int height);
  // JPEG bytes; only 8-bit grey or RGB without alpha can be encoded.
  Result<std::string> (*encode_jpeg)(VipsImage* image, int quality);
  // The bytes in the format a file name's suffix (".png") names.
  Result<std::string> (*encode_as)(VipsImage* image, const std::string& suffix);
};

}  // namespace doroze::feeds

// What the module exports: its table, for this build's kPictureCodecAbi.
extern "C" const doroze::feeds::PictureCodec* doroze_picture_codec();
