// Percent-encoding of request paths and addresses.
#include "support/percent_encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace doroze {
namespace {

// A cut sequence such as %E2%82 becomes one U+FFFD, while %C0%80 becomes two, as neither byte can
// start or continue a character there. Malformed escapes stay as text.
TEST(PercentEncoding, DecodingIsLossyUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a%20b", "/a b"},
      {"/%E2%82%AC", "/\xE2\x82\xAC"},
      {"/%e2%82%ac", "/\xE2\x82\xAC"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/%E2%82", "/\xEF\xBF\xBD"},
      {"/%C0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%zz%4", "/%zz%4"},
      {"/100%", "/100%"},
      {"/%2F", "//"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_lossy(in), out) << in;
}

TEST(PercentEncoding, EncodesWithUpperCaseDigitsAndDecodesEveryByteBack) {
  std::string encoded;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int byte = 0; byte < 256; ++byte)
    append_percent_encoded(encoded, static_cast<unsigned char>(byte));
  EXPECT_EQ(encoded.substr(0, 9), "%00%01%02");
  EXPECT_EQ(encoded.substr(encoded.size() - 6), "%FE%FF");
  // Needs the byte-exact decoder: lone bytes from 0x80 up are not UTF-8, and the lossy one would
  // replace them.
  const std::string decoded = percent_decode(encoded);
  ASSERT_EQ(decoded.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) EXPECT_EQ(static_cast<unsigned char>(decoded[byte]), byte);
}

}  // namespace
}  // namespace doroze
