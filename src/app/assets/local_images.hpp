#pragma once
// Local image files the page may load by path (the asset address of a file): regular files,
// reached without following a symbolic link anywhere on their path, whose bytes are a picture
// of a kind the page can draw, within a byte budget. The name's extension decides nothing: a
// link named "key.png" or a text file named ".png" is refused as any other file is.

#include <cstddef>
#include <string>
#include <string_view>

#include "support/files.hpp"
#include "support/result.hpp"

namespace doroze {

// The largest local image served: past it the file is refused from its size alone, before a
// byte of it is read (a photograph is a few MiB; a 1 GB ".png" is no picture anyone reads).
inline constexpr std::size_t kMaxLocalImageBytes = std::size_t{64} << 20;

// How many first bytes decide the kind of a picture (an SVG may begin with a long comment).
inline constexpr std::size_t kImageSniffBytes = 4096;

// The media type of a picture from its first bytes: PNG (APNG too), JPEG, GIF, WebP, BMP, ICO
// and CUR, AVIF, and SVG (text whose first element is `svg`, with no document type of its own
// that could declare entities); empty for anything else.
std::string_view sniff_image_type(std::string_view first_bytes);

// A local image opened and recognised, not yet read.
struct OpenedImage {
  OpenedFile file;
  std::string_view media_type;
};

// `path` is the absolute path, already percent-decoded exactly (never with replacements). A
// path that is not UTF-8 (which no page could have been shown), and anything but a regular file
// reached without a link, of at most `max_bytes`, whose bytes are a picture is refused with a clear
// error.
Result<OpenedImage> open_local_image(std::string_view path,
                                     std::size_t max_bytes = kMaxLocalImageBytes);

struct LocalImage {
  std::string body;
  std::string_view media_type;
};

// open_local_image, then the whole file up to the size seen when it was opened.
Result<LocalImage> read_local_image(std::string_view path,
                                    std::size_t max_bytes = kMaxLocalImageBytes);

}  // namespace doroze
