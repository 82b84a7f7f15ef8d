#include "app/assets/local_images.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "support/byte_order_mark.hpp"
#include "support/folder_walk.hpp"
#include "support/name_text.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

bool at(std::string_view bytes, std::size_t offset, std::string_view signature) {
  return bytes.size() >= offset + signature.size() &&
         bytes.substr(offset, signature.size()) == signature;
}

std::uint32_t little_endian_32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;)
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

// "BM", then a file header whose reserved words are zero and a known size of the header that
// follows it: two letters alone would take a text file that begins with them for a picture.
bool is_bmp(std::string_view b) {
  if (!at(b, 0, "BM") || b.size() < 18 || little_endian_32(b, 6) != 0) return false;
  switch (little_endian_32(b, 14)) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
      return true;
    default:
      return false;
  }
}

// An icon or cursor directory: reserved zero, type 1 or 2, at least one image whose own
// reserved byte is zero.
bool is_icon(std::string_view b) {
  if (b.size() < 22 ||
      !(at(b, 0, std::string_view("\0\0\1\0", 4)) || at(b, 0, std::string_view("\0\0\2\0", 4)))) {
    return false;
  }
  const unsigned count = static_cast<unsigned char>(b[4]) | static_cast<unsigned char>(b[5]) << 8;
  return count > 0 && b[9] == '\0';
}

// An ISO media file whose major brand, or one of its compatible brands, is AVIF.
bool is_avif(std::string_view b) {
  if (!at(b, 4, "ftyp") || b.size() < 16) return false;
  std::uint32_t box = 0;
  for (std::size_t i = 0; i < 4; ++i) box = (box << 8) | static_cast<unsigned char>(b[i]);
  const std::size_t end = std::min<std::size_t>(box, b.size());
  if (end < 16) return false;
  for (std::size_t brand = 8; brand + 4 <= end; brand += 4) {
    if (brand == 12) continue;  // the minor version
    if (at(b, brand, "avif") || at(b, brand, "avis")) return true;
  }
  return false;
}

// XML's white space.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view skip_space(std::string_view text) {
  while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
  return text;
}

// Text whose first element is `svg`: a byte-order mark, white space, an XML declaration,
// processing instructions, comments and a plain `<!DOCTYPE svg ...>` may come first. A document
// type with an internal subset (where entities are declared) is refused.
bool is_svg(std::string_view text) {
  text = without_byte_order_mark(text);
  for (;;) {
    text = skip_space(text);
    if (text.starts_with("<?")) {
      const auto end = text.find("?>");
      if (end == std::string_view::npos) return false;
      text.remove_prefix(end + 2);
    } else if (text.starts_with("<!--")) {
      const auto end = text.find("-->", 4);
      if (end == std::string_view::npos) return false;
      text.remove_prefix(end + 3);
    } else if (text.starts_with("<!DOCTYPE") || text.starts_with("<!doctype")) {
      const auto end = text.find('>');
      if (end == std::string_view::npos || text.substr(0, end).find('[') != std::string_view::npos)
        return false;
      text.remove_prefix(end + 1);
    } else {
      break;
    }
  }
  if (!text.starts_with("<svg") || text.size() < 5) return false;
  const char after = text[4];
  return is_xml_space(after) || after == '>' || after == '/';
}

}  // namespace

std::string_view sniff_image_type(std::string_view b) {
  if (at(b, 0, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (at(b, 0, "\xFF\xD8\xFF")) return "image/jpeg";
  if (at(b, 0, "GIF87a") || at(b, 0, "GIF89a")) return "image/gif";
  if (at(b, 0, "RIFF") && at(b, 8, "WEBPVP")) return "image/webp";
  if (is_bmp(b)) return "image/bmp";
  if (is_icon(b)) return "image/x-icon";
  if (is_avif(b)) return "image/avif";
  if (is_svg(b)) return "image/svg+xml";
  return {};
}

Result<OpenedImage> open_local_image(std::string_view path, std::size_t max_bytes) {
  // The page names files by text: bytes that are not UTF-8 name none it was shown. (A NUL is
  // refused by the opening, as everywhere.)
  if (!is_valid_utf8(path)) return fail("not a path the page can name: " + escaped_name(path));
  auto file = open_regular_file_without_links(std::filesystem::path(path));
  if (!file) return fail(file.error());
  if (file->size > max_bytes) {
    return fail(fmt::format("{}: {} bytes is more than the {} MiB an image may have", path,
                            file->size, max_bytes >> 20));
  }
  auto head = read_up_to(file->fd.get(), std::min(file->size, kImageSniffBytes));
  if (!head) return fail(head.error());
  const std::string_view type = sniff_image_type(*head);
  if (type.empty()) return fail(fmt::format("not an image file: {}", path));
  return OpenedImage{std::move(*file), type};
}

Result<LocalImage> read_local_image(std::string_view path, std::size_t max_bytes) {
  auto image = open_local_image(path, max_bytes);
  if (!image) return fail(image.error());
  auto body = read_up_to(image->file.fd.get(), image->file.size);
  if (!body) return fail(body.error());
  return LocalImage{std::move(*body), image->media_type};
}

}  // namespace doroze
