#include "support/utf8_file.hpp"

#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"
#include "support/files.hpp"

namespace doroze {
namespace {

// The file check split over threads finds what the exact decoder finds in the whole bytes:
// characters and faults that fall on the stretches' boundaries, long runs of continuation bytes,
// a character the end cuts short, and a file that holds fewer bytes than asked for.
TEST(Utf8File, FindsTheFirstFaultAsTheWholeBytesWouldOnEveryStretchBoundary) {
  const testing::TempDir dir;
  constexpr std::size_t kStretch = 1024;
  std::string base;
  while (base.size() < 8 * kStretch) base += "row,Z\xC3\xBCrich,\xE2\x82\xAC,\xF0\x9F\x98\x80\n";
  const std::string_view inserts[] = {"",         "\xFF",         "\xC3(",       "\x80\x80\x80\x80",
                                      "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80"};
  for (const std::string_view insert : inserts) {
    for (std::size_t at = kStretch - 4; at <= kStretch + 4; ++at) {
      for (const std::size_t where : {at, 4 * at, base.size()}) {
        std::string bytes = base;
        bytes.insert(std::min(where, bytes.size()), insert);
        const auto file = open_regular_file(dir.write("x.csv", bytes));
        ASSERT_TRUE(file.ok());
        Utf8Fault whole;
        const bool invalid = find_utf8_fault(bytes, whole);
        for (const std::size_t size : {bytes.size(), bytes.size() + 5000}) {
          const auto got = find_utf8_fault_in_file(file->fd.get(), size, kStretch);
          ASSERT_TRUE(got.ok()) << got.error();
          ASSERT_EQ(got->has_value(), invalid)
              << ::testing::PrintToString(insert) << " at " << where;
          if (!invalid) continue;
          EXPECT_EQ((*got)->valid_up_to, whole.valid_up_to) << ::testing::PrintToString(insert);
          EXPECT_EQ((*got)->error_len, whole.error_len) << ::testing::PrintToString(insert);
        }
      }
    }
  }
}

}  // namespace
}  // namespace doroze
