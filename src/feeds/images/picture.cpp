/*
 * Turns downloaded bytes into a picture and back into a stored file, through a codec table loaded
 * from a separate module. The bytes are first recognised by their signature, then decoded and
 * checked for size; the result is scaled and finally encoded with its pixels turned upright. Sizes
 * here are those of the upright picture, while the held image may lie on its side, so the sides
 * are swapped wherever the two meet. Failures travel back as error results.
 */
#include "feeds/images/picture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/program_modules.hpp"

namespace doroze::feeds {
namespace {

// The picture module's table, opened and its library started once for the process.
Result<const PictureCodec*> codec() {
  // The static is initialised once, even when threads race to it, and a failure is kept as well: a
  // module that did not open is not tried again. The library is started here, before any caller
  // can reach the table.
  static const Result<const PictureCodec*> opened = [] {
    auto table = program_module_table<PictureCodec>(kPictureModuleName, kPictureCodecSymbol,
                                                    kPictureCodecAbi);
    if (table) (*table)->start();
    return table;
  }();
  return opened;
}

using Kind = PictureKind;

// Only the leading bytes decide, so a match does not promise that the rest decodes. For WebP,
// bytes 4 to 7 hold the RIFF length and are skipped.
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

// The scans of a JPEG: its start-of-scan markers. Inside a scan's data a 0xFF byte is always
// followed by 0x00 or a restart marker, so every FF DA is a marker.
std::size_t jpeg_scans(std::string_view bytes) {
  std::size_t scans = 0;
  // The search moves on by one byte, so in FF FF DA the second FF is still tried and the scan
  // counts once.
  for (std::size_t at = bytes.find('\xFF'); at != std::string_view::npos && at + 1 < bytes.size();
       at = bytes.find('\xFF', at + 1)) {
    if (bytes[at + 1] == '\xDA') ++scans;
  }
  return scans;
}

}  // namespace

Result<void> Picture::ensure_library() {
  auto opened = codec();
  if (!opened) return std::move(opened).take_error();
  return {};
}

int Picture::width() const {
  return sideways_ ? codec_->height(image_.get()) : codec_->width(image_.get());
}
int Picture::height() const {
  return sideways_ ? codec_->width(image_.get()) : codec_->height(image_.get());
}

Result<ImageRef> Picture::upright() const { return codec_->upright(image_.get()); }
bool Picture::has_alpha() const { return codec_->has_alpha(image_.get()); }

bool is_decodable_picture(std::string_view bytes) { return picture_kind(bytes) != Kind::None; }

Result<Picture> decode_picture(std::string_view bytes, const PictureLimits& limits) {
  const Kind kind = picture_kind(bytes);
  if (kind == Kind::None) return fail("The image format could not be determined");
  // Each scan of a progressive JPEG is a pass over the whole picture, at every decode.
  if (kind == Kind::Jpeg) {
    if (const std::size_t scans = jpeg_scans(bytes); scans > limits.max_jpeg_scans) {
      return fail("The image has too many scans (" + std::to_string(scans) + ", at most " +
                  std::to_string(limits.max_jpeg_scans) + ")");
    }
  }
  auto opened = codec();
  if (!opened) return std::move(opened).take_error();
  const PictureCodec& library = **opened;
  auto image = library.decode(bytes, kind);
  if (!image) return std::move(image).take_error();
  Picture picture(library, std::move(*image));
  // Negative sides become 0 before the cast, which would otherwise make them huge. The product is
  // taken in 64 bits, where two int sides cannot overflow.
  const std::uint64_t w = static_cast<std::uint64_t>(std::max(picture.width(), 0));
  const std::uint64_t h = static_cast<std::uint64_t>(std::max(picture.height(), 0));
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels)
    return fail("The image is too large (" + std::to_string(w) + "x" + std::to_string(h) +
                " pixels)");
  if (kind == Kind::Gif && picture.has_alpha()) {
    // A GIF's transparency is one palette entry; on white it looks as it does on a page.
    auto flat = library.flatten_on_white(picture.image_.get());
    if (!flat) return std::move(flat).take_error();
    return Picture(library, std::move(*flat));
  }
  return picture;
}

// The smaller ratio wins, so both sides fit: 1000x500 in a 64x64 box gives 64x32. Nothing caps the
// ratio at 1, so 16x16 grows to 64x64. A side that rounds to 0 is raised to 1. Width and height
// are divisors and must be positive.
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
  // The height is cut, not rounded, and then bounds the fit, so the width can end just under the
  // limit: 1600x901 gives 450.5, cut to 450, and the fit returns 799x450.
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
  // The stored image is resampled in its own frame; its orientation tag goes along.
  if (picture.sideways_) std::swap(size.width, size.height);
  auto resized = picture.codec_->resize(picture.image_.get(), size.width, size.height);
  if (!resized) return std::move(resized).take_error();
  return Picture(*picture.codec_, std::move(*resized));
}

Result<Picture> fit_into_box(const Picture& picture, int box_width, int box_height) {
  // A picture that already fills the box exactly skips the fitting; a smaller one is enlarged.
  if (picture.width() == box_width && picture.height() == box_height) return picture;
  return resample_to(picture,
                     fitted_size(picture.width(), picture.height(), box_width, box_height));
}

Result<Picture> shrink_for_storing(const Picture& picture) {
  if (picture.width() <= kStoredImageWidth) return picture;
  return resample_to(picture, stored_size(picture.width(), picture.height()));
}

Result<std::string> encode_jpeg(const Picture& picture, int quality) {
  // The encoder gets pixels already turned, so the stored file shows upright without relying on an
  // orientation tag.
  auto upright = picture.upright();
  if (!upright) return std::move(upright).take_error();
  return picture.codec_->encode_jpeg(upright->get(), quality);
}

Result<std::string> encode_for_path(const Picture& picture, const std::filesystem::path& path) {
  auto upright = picture.upright();
  if (!upright) return std::move(upright).take_error();
  // The extension is passed with its dot, as ".png" for "icon.png", and is empty for a name
  // without one.
  return picture.codec_->encode_as(upright->get(), path.extension().string());
}

}  // namespace doroze::feeds
