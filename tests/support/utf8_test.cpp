#include "support/utf8.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

namespace doroze {
namespace {

// Whether every kernel this processor runs (the SIMD ones and the portable fallback) and
// check_utf8 agree with the exact decoder on `bytes`.
void expect_agreement(const std::string& bytes) {
  Utf8Fault fault;
  const bool invalid = find_utf8_fault(bytes, fault);
  for (const auto* kernel : simdjson::get_available_implementations()) {
    if (!kernel->supported_by_runtime_system()) continue;
    ASSERT_EQ(kernel->validate_utf8(bytes.data(), bytes.size()), !invalid)
        << kernel->name() << " on " << testing::PrintToString(bytes);
  }
  const auto checked = check_utf8(bytes);
  ASSERT_EQ(checked.ok(), !invalid);
  if (invalid) {
    EXPECT_EQ(checked.error(), describe_utf8_fault(fault));
  }
}

TEST(Utf8, EveryKernelAgreesWithTheExactDecoder) {
  ASSERT_NE(simdjson::get_available_implementations()["fallback"], nullptr);
  const std::string ascii(300, 'a');
  const std::string cases[] = {
      "",
      ascii,
      ascii + "\xC3\xA9" + ascii,
      ascii + "\xFF" + ascii,
      ascii + "\xE2\x82",
      ascii + "\xE2\x82" + "x",
      ascii + "\xED\xA0\x80",      // a surrogate
      ascii + "\xF4\x90\x80\x80",  // beyond U+10FFFF
      ascii + "\xC0\x80",          // overlong
      ascii + "\xF0\x9F\x98\x80" + ascii.substr(0, 70) + "\x80",
      std::string(64, '\xC3') + "x",
  };
  for (const std::string& bytes : cases) expect_agreement(bytes);
  // Each kind of fault at every place around the 64-byte blocks the vector kernels read.
  for (const char* fault : {"\xFF", "\x80", "\xC2", "\xE0\x9F\x80", "\xED\xBF\xBF",
                            "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80"}) {
    for (std::size_t at = 0; at <= 130; ++at) {
      expect_agreement(ascii.substr(0, at) + fault + ascii.substr(0, 140 - at));
      expect_agreement(ascii.substr(0, at) + fault);
    }
  }
  // Every pair of leading bytes, followed by two continuation bytes.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      expect_agreement(ascii.substr(0, 60) + static_cast<char>(first) + static_cast<char>(second) +
                       "\x80\x80" + ascii.substr(0, 70));
    }
  }
}

TEST(Utf8, AsciiAndTheEncoder) {
  EXPECT_TRUE(is_ascii(""));
  EXPECT_TRUE(is_ascii(std::string(1000, '\x7F')));
  EXPECT_FALSE(is_ascii(std::string(999, 'a') + "\x80"));
  const std::pair<char32_t, std::string_view> cases[] = {
      {0x24, "$"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, kReplacementCharacter},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [code_point, bytes] : cases) {
    std::string out;
    append_utf8(out, code_point);
    EXPECT_EQ(out, bytes) << static_cast<std::uint32_t>(code_point);
  }
}

TEST(Utf8, StepsBackToTheStartOfACharacter) {
  // "a", "é" (2 bytes), "€" (3), "𝄞" (4): characters start at 0, 1, 3 and 6; the text ends at 10.
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  struct Case {
    std::string_view text;
    std::size_t at, start;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"", 5, 0},
      {"plain", 3, 3},
      {"plain", 5, 5},
      {"plain", 99, 5},
      {text, 0, 0},
      {text, 1, 1},
      {text, 2, 1},  // inside the two-byte character
      {text, 3, 3},
      {text, 4, 3},  // inside the three-byte one
      {text, 5, 3},
      {text, 6, 6},
      {text, 7, 6},  // inside the four-byte one
      {text, 8, 6},
      {text, 9, 6},
      {text, 10, 10},
      // Invalid bytes: only continuation bytes are stepped over, and never past the first byte.
      {"\x80\x80\x80", 2, 0},
      {"a\x80\x80\x80\x80\x80", 5, 0},
      {"\xFF\x80", 1, 0},
      {"\xC3\xFF", 1, 1},
  };
  for (const auto& [input, at, start] : cases) {
    const std::string shown =
        testing::PrintToString(std::string(input)) + " at " + std::to_string(at);
    EXPECT_EQ(utf8_character_start(input, at), start) << shown;
    EXPECT_EQ(utf8_prefix(input, at), input.substr(0, start)) << shown;
    if (at < input.size()) {
      EXPECT_EQ(is_utf8_continuation(input[at]), start != at) << shown;
    }
  }
}

TEST(Utf8, TheWidthALeadByteAsksFor) {
  const std::pair<unsigned char, std::size_t> cases[] = {
      {0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 0}, {0xC1, 0}, {0xC2, 2},
      {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}, {0xFF, 0},
  };
  for (const auto& [lead, width] : cases) EXPECT_EQ(utf8_sequence_width(lead), width) << +lead;
}

TEST(Utf8, DescribesTheFirstInvalidPlace) {
  struct Case {
    std::string bytes;
    const char* expected;  // nullptr: valid
  };
  const Case cases[] = {
      {"plain ascii", nullptr},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", nullptr},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // overlong
      {"x\xE2\x82"
       "A",
       "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // > U+10FFFF
      {"\xF0\x9F\x98"
       "x",
       "invalid utf-8 sequence of 3 bytes from index 0"},
      {"abc\xE2\x82", "incomplete utf-8 byte sequence from index 3"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    auto r = check_utf8(c.bytes);
    if (c.expected == nullptr) {
      EXPECT_TRUE(r.ok()) << c.bytes;
    } else {
      ASSERT_FALSE(r.ok()) << c.expected;
      EXPECT_EQ(r.error(), c.expected);
    }
  }
}

// Fed in two or three pieces cut anywhere, the stream finds the place the whole text has.
TEST(Utf8, TheStreamFindsTheFirstFaultWhereverThePiecesAreCut) {
  const std::string ascii(70, 'a');
  const std::string cases[] = {
      "",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "ab\xFF",
      "x\xE2\x82"
      "A",
      "\xF0\x9F\x98"
      "x\xFF",
      "abc\xE2\x82",
      "\xF0",
      "\xED\xA0\x80",
      "\xC3\xA9\xC3(\xFF",
      ascii + "\xF0\x9F\x98\x80" + ascii + "\x80" + ascii,
      ascii + "\xE2\x82\xAC" + ascii + "\xF4\x90\x80\x80",
  };
  for (const std::string& bytes : cases) {
    Utf8Fault whole;
    const bool invalid = find_utf8_fault(bytes, whole);
    const std::string_view all(bytes);
    for (std::size_t a = 0; a <= bytes.size(); ++a) {
      for (std::size_t b = a; b <= bytes.size(); b += (b < a + 6 ? 1 : 17)) {
        Utf8StreamValidator v;
        v.feed(all.substr(0, a)) && v.feed(all.substr(a, b - a)) && v.feed(all.substr(b));
        ASSERT_EQ(v.finish(), !invalid)
            << testing::PrintToString(bytes) << " cut at " << a << ", " << b;
        if (!invalid) continue;
        const Utf8Fault got = v.fault();
        EXPECT_EQ(got.valid_up_to, whole.valid_up_to) << testing::PrintToString(bytes) << a;
        EXPECT_EQ(got.error_len, whole.error_len) << testing::PrintToString(bytes) << a;
      }
    }
  }
}

TEST(Utf8, LossyReplacesEachInvalidSequenceOnce) {
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("a\xE2\x82"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("end\xE2\x82"), "end\xEF\xBF\xBD");
  // Paths in URLs: what percent-decoding may give.
  EXPECT_EQ(lossy_utf8("\xE0\x80\xAF\xF0\x9F\x98"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
}

// UTF-16 places of byte offsets, as the page counts them: a character of four bytes takes two
// units, every other one unit; an offset past the end counts the whole text.
TEST(Utf8, Utf16OffsetsCountTheUnitsBeforeEachByteOffset) {
  EXPECT_EQ(utf16_offsets("a\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC!", {0, 1, 5, 7, 10, 11, 40}),
            (std::vector<std::uint32_t>{0, 1, 3, 4, 5, 6, 6}));
  // Long texts are counted several bytes at a time: every offset, across every alignment.
  const std::string_view pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::string text;
  std::vector<std::uint32_t> expected;
  std::vector<std::size_t> offsets;
  std::uint32_t units = 0;
  for (std::uint32_t i = 1; text.size() < 400; i = i * 1103515245u + 12345u) {
    offsets.push_back(text.size());
    expected.push_back(units);
    const std::string_view piece = pieces[(i >> 16) % 4];
    text += piece;
    units += piece.size() == 4 ? 2 : 1;
  }
  offsets.push_back(text.size() + 1);
  expected.push_back(units);
  EXPECT_EQ(utf16_offsets(text, offsets), expected);
  for (std::size_t skip = 1; skip < 9; ++skip) {
    std::vector<std::size_t> some;
    std::vector<std::uint32_t> counted;
    for (std::size_t k = 0; k < offsets.size(); k += skip) {
      some.push_back(offsets[k]);
      counted.push_back(expected[k]);
    }
    EXPECT_EQ(utf16_offsets(text, some), counted) << "every " << skip << "th offset";
  }
}

}  // namespace
}  // namespace doroze
