/*
 * Checks the writing of second counts as RFC 3339 text, from everyday dates to the ends of the
 * 64-bit range, and that the clock gives a plausible moment. Seconds may be negative, while
 * nanoseconds always count forward from them.
 */
#include "support/time_text.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/utf8.hpp"

namespace doroze {
namespace {

TEST(TimeText, Rfc3339InUtcWithEitherZone) {
  struct Case {
    std::int64_t seconds;
    std::uint32_t nanos;
    UtcZone zone;
    const char* text;
  } cases[] = {
      {0, 0, UtcZone::Z, "1970-01-01T00:00:00Z"},
      {0, 0, UtcZone::NumericOffset, "1970-01-01T00:00:00+00:00"},
      {-1, 0, UtcZone::Z, "1969-12-31T23:59:59Z"},
      {951782400, 500000000, UtcZone::Z, "2000-02-29T00:00:00.500Z"},
      {1797302569, 123456000, UtcZone::NumericOffset, "2026-12-15T02:42:49.123456+00:00"},
      {1797302569, 1, UtcZone::Z, "2026-12-15T02:42:49.000000001Z"},
      {-11644473600, 0, UtcZone::Z, "1601-01-01T00:00:00Z"},
      {-62135596800, 0, UtcZone::Z, "0001-01-01T00:00:00Z"},
      {-62167219200, 0, UtcZone::Z, "0000-01-01T00:00:00Z"},
      {-62167219201, 0, UtcZone::Z, "-0001-12-31T23:59:59Z"},
      {253402300799, 0, UtcZone::Z, "9999-12-31T23:59:59Z"},
      {253402300800, 0, UtcZone::Z, "+10000-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(rfc3339_utc(c.seconds, c.nanos, c.zone), c.text);
}

TEST(TimeText, EverySecondCountIsWritable) {
  for (const std::int64_t seconds :
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    const std::string text = rfc3339_utc(seconds, 999999999);
    EXPECT_TRUE(check_utf8(text).ok());
    // The suffix is 11 characters: the point, nine digits and Z.
    EXPECT_EQ(text.substr(text.size() - 11), ".999999999Z") << text;
  }
  const CivilTime t = civil_time(std::numeric_limits<std::int64_t>::min());
  // The lowest count lies some 292 billion years back, far more than a 32-bit year can hold.
  EXPECT_LT(t.year, -262143);
  // Division that rounds toward zero would leave a negative remainder before 1970 and spoil the
  // hour.
  EXPECT_LT(t.hour, 24u);
}

TEST(TimeText, NowIsARecentMoment) {
  const UtcMoment now = utc_now();
  EXPECT_GT(now.seconds, 1700000000);  // November 2023
  EXPECT_LT(now.nanoseconds, 1000000000u);
}

}  // namespace
}  // namespace doroze
