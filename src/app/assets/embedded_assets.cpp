/*
 * Answers a page request from the compressed table: resolve turns the path into candidate keys,
 * get finds a key by binary search and decompresses its entry, and the key that answered decides
 * the media type. A missing entry and one that does not decompress both come back as nothing, so
 * resolve goes on to the next candidate in either case.
 */
#include "app/assets/embedded_assets.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>

#include "support/percent_encoding.hpp"
#include "support/utf8.hpp"

namespace doroze {

namespace {

constexpr std::size_t kPiece = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::optional<std::string> decompress_brotli(std::span<const unsigned char> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string out;
  out.reserve(stored.size());
  std::array<std::uint8_t, kPiece> buffer{};
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    // Cannot wrap below zero: offset starts at 0, and the loop goes round again only while it is
    // below the stored size. A stream of 10,000 bytes goes in as 4,096, 4,096 and 1,808.
    const std::size_t piece = std::min(kPiece, stored.size() - offset);
    std::size_t available_in = piece;
    const std::uint8_t* next_in = stored.data() + offset;
    // One input piece can expand to more than the buffer holds, so the buffer is drained and
    // refilled until the decoder stops asking for room; next_in and available_in carry over
    // between these calls.
    do {
      std::size_t available_out = buffer.size();
      std::uint8_t* next_out = buffer.data();
      result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Counts what the decoder consumed, not what it was offered: when the stream ends inside a
    // piece, the unread rest leaves offset short of the stored size and the final check refuses
    // it.
    offset += piece - available_in;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
    // More input wanted: a stream that ends before it is complete is damaged.
    if (offset >= stored.size()) return std::nullopt;
  }
  // Bytes after the end of the stream are no part of any file.
  if (offset != stored.size()) return std::nullopt;
  return out;
}

std::string_view media_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The dot is part of the comparison, so ".woff2" does not match ".woff", nor ".mjs" ".js", and
  // the order of the rows does not matter.
  for (const auto& [extension, type] : kTypes) {
    if (ends_with(key, extension)) return type;
  }
  return "application/octet-stream";
}

std::string_view content_security_policy() {
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
         "font-src 'self' https://fonts.gstatic.com; "
         "img-src 'self' asset: data: blob: http: https:; "
         "connect-src 'self' asset:; "
         "object-src 'none'; base-uri 'self'; frame-src 'none'";
}

Result<std::string> page_with_policy(std::string_view page) {
  constexpr std::string_view kHead = "<head>";
  const auto head = page.find(kHead);
  if (head == std::string_view::npos) return fail("the page has no head");
  // The policy quotes its sources with single quotes: it goes into the double-quoted value as
  // it stands.
  const auto at = head + kHead.size();
  return fmt::format("{}<meta http-equiv=\"Content-Security-Policy\" content=\"{}\">{}",
                     page.substr(0, at), content_security_policy(), page.substr(at));
}

std::optional<std::string> EmbeddedAssetStore::get(std::string_view key) const {
  const auto assets = table_.assets;
  // Relies on the table being sorted by the same comparison; out of order, the search could miss a
  // key that is there.
  const auto it =
      std::lower_bound(assets.begin(), assets.end(), key,
                       [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  if (it == assets.end() || it->key != key) return std::nullopt;
  return decompress_brotli(it->stored);
}

std::vector<std::string_view> EmbeddedAssetStore::digests_for(std::string_view) const {
  return {table_.script_digests.begin(), table_.script_digests.end()};
}

Result<AssetResponse> EmbeddedAssetStore::resolve(std::string_view request_path) const {
  std::string_view path = request_path;
  // One slash goes, before decoding: "/" becomes empty and asks for index.html, while an encoded
  // "%2F" at the end stays part of the name.
  if (ends_with(path, "/")) path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  std::string file;
  if (decoded.empty()) {
    file = "index.html";
  } else {
    file = decoded.front() == '/' ? decoded.substr(1) : decoded;
  }
  // "/docs/" arrives here as "docs" and tries "/docs", "/docs.html", "/docs/index.html", then
  // "/index.html". The last one lets an unknown path answer with the main page.
  const std::array<std::string, 4> candidates{"/" + file, "/" + file + ".html",
                                              "/" + file + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    if (auto body = get(key)) {
      AssetResponse response;
      response.key = key;
      response.body = std::move(*body);
      response.media_type = media_type_for(key);
      response.is_page = ends_with(key, ".html");
      return response;
    }
  }
  return fail(fmt::format("asset not found: {}", file));
}

}  // namespace doroze
