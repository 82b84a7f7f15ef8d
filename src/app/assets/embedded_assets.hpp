#pragma once
// The front end's build output, stored Brotli-compressed in a constant table inside the
// executable, and the resolution of a page request to one of its files.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace doroze {

// One stored file: its path key ("/index.html", "/assets/index-AbCd1234.js") and its bytes as
// one Brotli stream.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const unsigned char> stored;
};

// The generated constants: entries sorted by key, and one CSP source expression
// ("'sha256-<base64>'") per script file.
struct EmbeddedAssetTable {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::string_view> script_digests;
};

// What a request is answered with.
struct AssetResponse {
  std::string key;   // the entry that answered, after the fallbacks
  std::string body;  // decompressed bytes
  std::string_view media_type;
  bool is_page = false;  // the key ends in ".html"
};

class EmbeddedAssetStore {
 public:
  explicit EmbeddedAssetStore(EmbeddedAssetTable table) : table_(table) {}

  // Exact-match lookup; the file's uncompressed bytes, or nothing (also for a damaged stream).
  std::optional<std::string> get(std::string_view key) const;
  // Every entry with its stored bytes, in table order.
  std::span<const EmbeddedAsset> entries() const { return table_.assets; }
  // The digests that apply to a page: all script digests (no page has digests of its own).
  std::vector<std::string_view> digests_for(std::string_view page) const;

  // Answers a request path: trailing "/" dropped, percent-decoded, then the exact file,
  // "<path>.html", "<path>/index.html" and finally "index.html".
  // Fails with "asset not found: {}" when none exists.
  Result<AssetResponse> resolve(std::string_view request_path) const;

 private:
  EmbeddedAssetTable table_;
};

// Decompresses one Brotli stream, feeding the decoder 4,096 bytes at a time; nothing on error.
std::optional<std::string> decompress_brotli(std::span<const unsigned char> stored);

// Media type by file name ("text/javascript", "text/css", "text/html", ...).
std::string_view media_type_for(std::string_view key);

// The policy sent with every page: own scripts and WebAssembly, inline styles, the web-font
// service, images from self, the asset scheme, data, blob and the web; nothing else scripted.
std::string_view content_security_policy();

// A page with the policy above written in as its head's first element, for a page handed to the
// engine together with its load: such a page has no response whose headers could carry it.
// Fails with "the page has no head" when there is none to write it into.
Result<std::string> page_with_policy(std::string_view page);

// The table built into the programs from the front end's build output (defined by the
// generated source that only the programs link).
const EmbeddedAssetTable& embedded_asset_table();

}  // namespace doroze
