/*
 * Turns minisign key and signature text into raw bytes and checks data against them with
 * libsodium. Text is cut into lines, the Base64 lines are decoded, and the fixed-size results are
 * split by offset into algorithm, key id and key or signature. Verification stops at the first
 * mismatch and succeeds only after the data signature and then the comment signature pass. The
 * line helpers return views, so the text given to them must outlive their results.
 */
#include "app/update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace doroze {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends in a space, unlike the constant above: its length is cut off the line, and the signed
// comment starts right after that space.
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // Initialised once, even with concurrent callers. sodium_init returns 1 if the library was
  // already set up, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// A final newline adds no empty line, but blank lines inside are kept, since verify_minisign picks
// lines by position: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // The computed length counts the terminating NUL: 3 bytes reserve 5 characters, and the resize
  // below leaves 4.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

Result<std::string> base64_decode(std::string_view text) {
  text = trim(text);
  std::string out(text.size(), '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success after stopping at a foreign character, so
  // end must also have reached the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("invalid base64");
  }
  out.resize(len);
  return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  std::string_view key_line;
  for (const auto line : lines_of(text)) {
    const auto t = trim(line);
    if (t.empty() || t.starts_with(kUntrusted)) continue;
    key_line = t;
    break;
  }
  auto raw = base64_decode(key_line);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10 below.
  // Without a key line, key_line is empty, decodes to 0 bytes and fails here.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) {
    return fail("invalid minisign public key");
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignPublicKey> decode_minisign_public_key(std::string_view base64_file) {
  auto file = base64_decode(base64_file);
  if (!file) return fail("invalid minisign public key: not base64");
  return parse_minisign_public_key(*file);
}

Result<void> verify_minisign(const MinisignPublicKey& key, std::string_view data,
                             std::string_view signature) {
  if (!sodium_ready()) return fail("the cryptography library failed to start");
  // Declared outside the branch because signature and lines become views into it.
  std::string decoded;
  if (!trim(signature).starts_with(kUntrusted)) {
    auto text = base64_decode(signature);
    if (!text) return fail("invalid signature: not base64");
    decoded = std::move(*text);
    signature = decoded;
  }
  const auto lines = lines_of(signature);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail("invalid signature: malformed signature file");
  }
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return fail("invalid signature: malformed signature file");
  }
  const bool prehashed = sig->compare(0, 2, "ED") == 0;
  if (!prehashed && sig->compare(0, 2, "Ed") != 0) {
    return fail("invalid signature: unsupported signature algorithm");
  }
  if (!std::equal(key.key_id.begin(), key.key_id.end(),
                  reinterpret_cast<const uint8_t*>(sig->data() + 2))) {
    return fail("the signature was made by a different key than the one configured");
  }
  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  const unsigned char* message = reinterpret_cast<const unsigned char*>(data.data());
  size_t message_len = data.size();
  // An "ED" signature covers the 64-byte BLAKE2b hash of the data, an "Ed" signature the data
  // itself.
  if (prehashed) {
    crypto_generichash(digest.data(), digest.size(), message, message_len, nullptr, 0);
    message = digest.data();
    message_len = digest.size();
  }
  if (crypto_sign_verify_detached(sig_bytes, message, message_len, key.key.data()) != 0) {
    return fail("signature verification failed");
  }
  // The trusted comment is bound to the signature by a second signature over both.
  const auto comment = lines[2].substr(kTrusted.size());
  // The order matters: the 64 raw signature bytes come first, then the comment without its prefix.
  std::string signed_comment(reinterpret_cast<const char*>(sig_bytes), crypto_sign_BYTES);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                  signed_comment.size(), key.key.data()) != 0) {
    return fail("signature verification failed: the trusted comment was altered");
  }
  return {};
}

}  // namespace doroze
