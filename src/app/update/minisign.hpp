#pragma once
// Verification of minisign (Ed25519) signatures, as made by `minisign -S`.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace doroze {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// Reads a public key from the text of a minisign public-key file (a comment line and the
// Base64 key line), or from the Base64 key line alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Reads a public key given as the Base64 encoding of a whole public-key file.
Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_file);

// Checks `signature` (the text of a signature file, or that text Base64-encoded) over `data`:
// the key id must match, and both the signature and the global signature over the trusted
// comment must verify.
Result<void> verify_minisign(const MinisignPublicKey& key, std::string_view data,
                             std::string_view signature);

// Standard Base64 without line breaks; decoding ignores surrounding white space.
std::string base64_encode(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);

}  // namespace doroze
