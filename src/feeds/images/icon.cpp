/*
 * Turns the bytes of an ICO file into one PNG picture. icon_picture reads the directory and picks
 * the best entry; an embedded PNG is returned as it is, while a bitmap goes through bitmap_rgba to
 * plain RGBA rows and then through rgba_png, which writes an uncompressed PNG by hand. Input that
 * does not fit the format gives nullopt, and bounds are checked before the little-endian readers
 * run, since those check nothing.
 */
#include "feeds/images/icon.hpp"

#include <array>
#include <cstdint>

namespace doroze::feeds {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
constexpr int kMaxIconSide = 256;  // an icon directory cannot name more

// The caller guarantees that at + 1 is inside the view. The casts to unsigned char stop bytes from
// 0x80 up being sign-extended into the higher bits.
std::uint32_t le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t le32(std::string_view b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

// The reflected CRC-32 that PNG uses, one table lookup per byte. Inverting on entry and exit lets
// an earlier result be passed as `crc` to continue over more data.
std::uint32_t crc32(std::string_view data, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (char ch : data) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void put_be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, but the checksum covers type and data, hence the joined body.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  put_be32(out, crc32(body));
}

// One bitmap of an icon (a BITMAPINFOHEADER, its palette, the colour rows bottom-up, then the
// transparency mask) as RGBA rows top-down.
std::optional<std::string> bitmap_rgba(std::string_view dib, int& width, int& height) {
  if (dib.size() < 40) return std::nullopt;
  const std::uint32_t header = le32(dib, 0);
  const auto w = static_cast<std::int32_t>(le32(dib, 4));
  const auto h2 = static_cast<std::int32_t>(le32(dib, 8));  // colour rows and mask rows
  const std::uint32_t bits = le16(dib, 14);
  const std::uint32_t compression = le32(dib, 16);
  std::uint32_t colours = le32(dib, 32);
  // Negative heights are refused, and a stored height of 1 halves to no rows. The limit of 256 a
  // side keeps the size products below small: at most 262144 bytes of RGBA.
  if (header < 40 || header > dib.size() || w <= 0 || w > kMaxIconSide || h2 <= 0 ||
      h2 / 2 > kMaxIconSide || h2 / 2 == 0) {
    return std::nullopt;
  }
  // Plain colours; 32-bit bitmaps may name their channel masks (always BGRA in icons).
  if (!(compression == 0 || (compression == 3 && bits == 32))) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  const int h = h2 / 2;
  // With a 40-byte header the three 4-byte channel masks follow it and are skipped; a longer
  // header already contains them.
  std::size_t at = header + (compression == 3 && header == 40 ? 12 : 0);
  std::string_view palette;
  if (bits <= 8) {
    // Zero means the full palette for the depth, so 4 bits give 16 colours of 4 bytes each.
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    if (at + std::size_t{colours} * 4 > dib.size()) return std::nullopt;
    palette = dib.substr(at, std::size_t{colours} * 4);
    at += palette.size();
  }
  // Rows are padded to 4 bytes: 17 pixels of 24 bits are 408 bits, which take 52 bytes.
  const std::size_t row = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
  const std::size_t mask_row = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  if (at + row * h > dib.size()) return std::nullopt;
  const std::string_view pixels = dib.substr(at, row * h);
  const bool has_mask = at + row * h + mask_row * h <= dib.size();
  const std::string_view mask = has_mask ? dib.substr(at + row * h, mask_row * h) : "";

  std::string rgba(static_cast<std::size_t>(w) * h * 4, '\0');
  // If the fourth byte is zero in every 32-bit pixel it is taken as unused, and the mask, when
  // present, sets the alpha instead.
  bool any_alpha = false;
  for (int y = 0; y < h; ++y) {
    const std::string_view source = pixels.substr(row * (h - 1 - y), row);
    for (int x = 0; x < w; ++x) {
      unsigned char bgra[4] = {0, 0, 0, 255};
      if (bits == 32 || bits == 24) {
        const std::size_t p = static_cast<std::size_t>(x) * (bits / 8);
        for (std::uint32_t c = 0; c < bits / 8; ++c)
          bgra[c] = static_cast<unsigned char>(source[p + c]);
        if (bits == 32 && bgra[3] != 0) any_alpha = true;
      } else {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        const auto byte = static_cast<unsigned char>(source[bit / 8]);
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12, so byte
        // 1 is shifted by 0 and its low half is the index.
        const std::size_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // A palette may be shorter than the depth allows, so this keeps the read below inside it.
        if (index >= colours) return std::nullopt;
        for (int c = 0; c < 3; ++c) bgra[c] = static_cast<unsigned char>(palette[index * 4 + c]);
      }
      char* out = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      out[0] = static_cast<char>(bgra[2]);
      out[1] = static_cast<char>(bgra[1]);
      out[2] = static_cast<char>(bgra[0]);
      out[3] = static_cast<char>(bgra[3]);
    }
  }
  // The mask decides transparency, unless 32-bit pixels carry alpha of their own.
  if (has_mask && !(bits == 32 && any_alpha)) {
    for (int y = 0; y < h; ++y) {
      const std::string_view source = mask.substr(mask_row * (h - 1 - y), mask_row);
      for (int x = 0; x < w; ++x) {
        // A set mask bit means transparent, highest bit first: x = 10 is bit 5 of byte 1.
        const bool clear = (static_cast<unsigned char>(source[x / 8]) >> (7 - x % 8)) & 1;
        rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = clear ? '\0' : '\xFF';
      }
    }
  }
  width = w;
  height = h;
  return rgba;
}

}  // namespace

// Expects width * height * 4 bytes in `rgba`, rows top-down.
std::string rgba_png(const std::string& rgba, int width, int height) {
  std::string raw;
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  raw.reserve((stride + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(rgba, stride * y, stride);
  }
  // A zlib stream of stored blocks.
  std::string z = "\x78\x01";
  // Adler-32 over the uncompressed bytes, filter bytes included, as the zlib trailer requires.
  std::uint32_t a = 1, b = 0;
  for (char ch : raw) {
    a = (a + static_cast<unsigned char>(ch)) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so a 256 by 256 icon, 262400 raw bytes, takes five. The
  // `at == 0` test lets empty data still write its one final block.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    // The length is repeated inverted: 260 is written 04 01, then FB FE.
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, at, n);
    at += n;
    if (last) break;
  }
  put_be32(z, b << 16 | a);

  std::string png(kPngSignature);
  std::string ihdr;
  put_be32(ihdr, static_cast<std::uint32_t>(width));
  put_be32(ihdr, static_cast<std::uint32_t>(height));
  // The explicit 5 is needed because the literal contains NULs.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  put_chunk(png, "IHDR", ihdr);
  put_chunk(png, "IDAT", z);
  put_chunk(png, "IEND", "");
  return png;
}

std::optional<std::string> icon_picture(std::string_view bytes) {
  // ICONDIR: reserved 0, type 1 (icon), the number of images; then 16 bytes an image.
  if (bytes.size() < 6 || le16(bytes, 0) != 0 || le16(bytes, 2) != 1) return std::nullopt;
  const std::uint32_t count = le16(bytes, 4);
  if (count == 0 || 6 + std::size_t{count} * 16 > bytes.size()) return std::nullopt;
  std::optional<std::string_view> best;
  std::uint64_t best_rank = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + std::size_t{i} * 16;
    const std::uint32_t w = static_cast<unsigned char>(bytes[entry]);
    const std::uint32_t h = static_cast<unsigned char>(bytes[entry + 1]);
    const std::uint32_t bits = le16(bytes, entry + 6);
    const std::uint32_t size = le32(bytes, entry + 8);
    const std::uint32_t offset = le32(bytes, entry + 12);
    // Subtracting avoids the 32-bit wrap that offset + size could have. A bad entry is skipped and
    // the others still compete.
    if (offset > bytes.size() || size > bytes.size() - offset || size == 0) continue;
    const std::uint64_t side_w = w == 0 ? 256 : w, side_h = h == 0 ? 256 : h;
    // Area decides and depth breaks ties: 32 by 32 ranks 262176 at 32 bits and 262152 at 8, while
    // 48 by 48 at 8 bits beats both with 589832. On equal rank the earlier entry stays.
    const std::uint64_t rank = (side_w * side_h) << 8 | (bits & 0xFF);
    if (!best || rank > best_rank) {
      best = bytes.substr(offset, size);
      best_rank = rank;
    }
  }
  if (!best) return std::nullopt;
  if (best->starts_with(kPngSignature)) return std::string(*best);
  int width = 0, height = 0;
  auto rgba = bitmap_rgba(*best, width, height);
  if (!rgba) return std::nullopt;
  return rgba_png(*rgba, width, height);
}

}  // namespace doroze::feeds
