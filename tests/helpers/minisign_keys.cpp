/*
 * Makes throwaway minisign keys and writes the text of public-key files and signature files, so
 * that tests can sign updates themselves. The constructor fills the key pair and a random key id
 * once; the other methods read them without changing them. That id goes into both the public key
 * and the signature blob, which ties a signature to its key.
 */
#include "helpers/minisign_keys.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <stdexcept>

#include "app/update/minisign.hpp"

namespace doroze::testing {
namespace {

std::string bytes(const uint8_t* data, size_t n) {
  return std::string(reinterpret_cast<const char*>(data), n);
}

}  // namespace

MinisignTestKey::MinisignTestKey() {
  // sodium_init answers 1 when the library is already set up, so a second key in one process is no
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string MinisignTestKey::public_key_file() const {
  std::string raw = "Ed" + bytes(key_id_.data(), 8) + bytes(public_key_.data(), 32);
  std::string id;
  // The comment line shows the id from its last byte to its first: bytes 01 02 .. 08 print as
  // 0807060504030201.
  for (auto it = key_id_.rbegin(); it != key_id_.rend(); ++it) id += fmt::format("{:02X}", *it);
  return fmt::format("untrusted comment: minisign public key: {}\n{}\n", id, base64_encode(raw));
}

std::string MinisignTestKey::public_key_base64() const { return base64_encode(public_key_file()); }

std::string MinisignTestKey::sign(std::string_view data, bool prehashed,
                                  std::string_view trusted_comment) const {
  std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const auto* message = reinterpret_cast<const uint8_t*>(data.data());
  size_t message_len = data.size();
  if (prehashed) {
    crypto_generichash(digest.data(), digest.size(), message, message_len, nullptr, 0);
    message = digest.data();
    message_len = digest.size();
  }
  std::array<uint8_t, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, message, message_len, secret_key_.data());
  // The second signature covers the first one and the trusted comment together, so neither can be
  // swapped alone.
  std::string signed_comment = bytes(sig.data(), sig.size()) + std::string(trusted_comment);
  std::array<uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr,
                       reinterpret_cast<const uint8_t*>(signed_comment.data()),
                       signed_comment.size(), secret_key_.data());
  // The two letters tell a verifier whether the digest or the data itself was signed; with id and
  // signature the blob is 74 bytes.
  const std::string blob =
      std::string(prehashed ? "ED" : "Ed") + bytes(key_id_.data(), 8) + bytes(sig.data(), 64);
  return fmt::format("untrusted comment: signature from test key\n{}\ntrusted comment: {}\n{}\n",
                     base64_encode(blob), trusted_comment,
                     base64_encode(bytes(global.data(), global.size())));
}

}  // namespace doroze::testing
