#pragma once
// A minisign key pair made at test time, to sign test updates. Never written to disk.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace doroze::testing {

class MinisignTestKey {
 public:
  MinisignTestKey();

  // The public-key file's text and its Base64 form (the form the updater is configured with).
  std::string public_key_file() const;
  std::string public_key_base64() const;

  // The text of a signature file over `data`; `prehashed` signs the BLAKE2b-512 digest.
  std::string sign(std::string_view data, bool prehashed = true,
                   std::string_view trusted_comment = "timestamp:0\tfile:update") const;

 private:
  std::array<uint8_t, 8> key_id_{};
  std::array<uint8_t, 32> public_key_{};
  std::array<uint8_t, 64> secret_key_{};
};

}  // namespace doroze::testing
