#pragma once
// The cases both kernels of support/json_scan.hpp must pass: a test file includes the header with
// the kernel it checks, then this. Each answer is checked against the rule itself, byte by byte.

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace doroze::testing {
namespace {

bool must_escape(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

void expect_scans_follow_the_rule() {
  // Every byte value at every place of a block.
  for (std::size_t at = 0; at < kScanBlock; ++at) {
    for (int value = 0; value < 256; ++value) {
      std::string block(kScanBlock, 'a');
      block[at] = static_cast<char>(value);
      unsigned high = 0;
      const unsigned mask = escape_mask(block.data(), high);
      ASSERT_EQ(mask, unsigned{must_escape(static_cast<unsigned char>(value))} << at)
          << "byte " << value << " at " << at;
      ASSERT_EQ(high, unsigned{value >= 0x80} << at) << "byte " << value << " at " << at;
    }
  }
  // Random blocks and runs, from every offset, with what must be escaped rare and common.
  std::mt19937 rng(5);
  const std::string specials = std::string("\"\\\x1F\x01\n\t\x7F\x80\xC3\xFF ") + '\0';
  for (const unsigned rarity : {2u, 9u, 40u}) {
    for (int round = 0; round < 2000; ++round) {
      std::string text(rng() % 70, 'x');
      for (char& c : text) {
        if (rng() % rarity == 0) c = specials[rng() % specials.size()];
      }
      for (std::size_t from = 0; from <= text.size(); ++from) {
        std::size_t expected = from;
        while (expected < text.size() && !must_escape(static_cast<unsigned char>(text[expected])))
          ++expected;
        ASSERT_EQ(plain_run(text.data() + from, text.data() + text.size()), expected - from)
            << ::testing::PrintToString(text) << " from " << from;
        if (text.size() - from < kScanBlock) continue;
        unsigned want_mask = 0, want_high = 0, high = 0;
        for (std::size_t k = 0; k < kScanBlock; ++k) {
          const auto c = static_cast<unsigned char>(text[from + k]);
          want_mask |= unsigned{must_escape(c)} << k;
          want_high |= unsigned{c >= 0x80} << k;
        }
        ASSERT_EQ(escape_mask(text.data() + from, high), want_mask);
        ASSERT_EQ(high, want_high);
      }
    }
  }
}

}  // namespace
}  // namespace doroze::testing
