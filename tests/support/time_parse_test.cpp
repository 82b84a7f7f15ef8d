/*
 * Checks the two date readers against moments built from calendar fields. The strict one takes RFC
 * 3339 only, while the lenient one takes the many shapes found in feeds; both answer nullopt for
 * text they refuse. Expected values come from at(), which relies on days_from_civil, so the
 * known-day test guards the base the tables stand on.
 */
#include "support/time_parse.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

// Builds the expected moment from UTC fields, so a table row must already have its offset taken
// off. Before 1970 the day count is negative and the time still adds forward: 1969-12-31 23:59:59
// is -86400 + 86399 = -1.
UtcMoment at(int year, unsigned month, unsigned day, unsigned h = 0, unsigned m = 0, unsigned s = 0,
             std::uint32_t nanos = 0) {
  return UtcMoment{days_from_civil(year, month, day) * 86400 + h * 3600 + m * 60 + s, nanos};
}

// The days chosen cover the epoch, the day before it, and leap days: 2000 is a leap year although
// it is a century, so March 1 is 10957 + 31 + 29 = 11017.
TEST(TimeParse, DaysFromCivilAgreesWithKnownDays) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2024, 2, 29), 19782);
}

TEST(TimeParse, Rfc3339IsStrict) {
  struct Case {
    const char* text;
    // The moment in UTC, or nullopt where the text must be refused.
    std::optional<UtcMoment> instant;
  };
  // Offsets are subtracted: 10:00 at +01:30 is 08:30 UTC, and 10:00 at -02:00 is 12:00. Fraction
  // digits after the ninth are dropped, not rounded. A space or a lower-case t may stand for T,
  // but the offset needs its colon.
  const Case cases[] = {
      {"2024-03-05T10:00:00Z", at(2024, 3, 5, 10)},
      {"2024-03-05t10:00:00z", at(2024, 3, 5, 10)},
      {"2024-03-05 10:00:00+01:30", at(2024, 3, 5, 8, 30)},
      {"2024-03-05T10:00:00.5-02:00", at(2024, 3, 5, 12, 0, 0, 500'000'000)},
      {"2024-03-05T10:00:00.1234567891234Z", at(2024, 3, 5, 10, 0, 0, 123'456'789)},
      {"1969-12-31T23:59:59Z", at(1969, 12, 31, 23, 59, 59)},
      {"2024-03-05T10:00:00", std::nullopt},   // the offset is required
      {"2024-03-05T10:00Z", std::nullopt},     // so are the seconds
      {"2024-03-05", std::nullopt},            // and the time
      {"2024-02-30T00:00:00Z", std::nullopt},  // no such day
      {"2023-02-29T00:00:00Z", std::nullopt},  // not a leap year
      {"2024-03-05T24:00:00Z", std::nullopt},
      {"2024-03-05T10:00:00.Z", std::nullopt},
      {"2024-03-05T10:00:00+0100", std::nullopt},
      {"2024-03-05T10:00:00Z trailing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.instant) << c.text;
}

// Accepts texts the strict reader refuses, such as "2024-03-05T10:00Z" or an offset written +0100,
// yet still refuses impossible days, months and hours.
TEST(TimeParse, FeedDatesAreReadLeniently) {
  struct Case {
    const char* text;
    std::optional<UtcMoment> instant;
  };
  // Zones shift the time and may change the day: 01:02:03 on 5 September at +05:30 is 19:32:03 on
  // the 4th. Named zones work alike, so 10:00 EST is 15:00 and 10:00 AEST is 00:00. A missing or
  // unknown zone counts as UTC. On a twelve-hour clock 12:30 AM is 00:30, and 13:00 PM is refused.
  const Case cases[] = {
      // RFC 822 and its variations in the wild.
      {"Tue, 05 Mar 2024 10:00:00 GMT", at(2024, 3, 5, 10)},
      {"Tue, 5 Mar 2024 10:00:00 +0000", at(2024, 3, 5, 10)},
      {"Mon, 05 Mar 2024 10:00:00 GMT", at(2024, 3, 5, 10)},  // wrong weekday: ignored
      {"05 Mar 2024 10:00:00 -0500", at(2024, 3, 5, 15)},
      {"Tuesday, 05 March 2024 10:00 EST", at(2024, 3, 5, 15)},
      {"Tue, 05 Mar 24 10:00:00 PDT", at(2024, 3, 5, 17)},
      {"Fri, 31 Dec 99 23:59:59 UT", at(1999, 12, 31, 23, 59, 59)},
      {"5 Sept 2024 01:02:03 +05:30", at(2024, 9, 4, 19, 32, 3)},
      {"Mar 5 2024 10:00:00 GMT", at(2024, 3, 5, 10)},
      {"Tue, 05 Mar 2024 10:00:00", at(2024, 3, 5, 10)},  // no zone: UTC
      {"Tue, 05 Mar 2024 10:00:00 XYZ", at(2024, 3, 5, 10)},
      {"Tue, 05 Mar 2024 10:00:00 +01:00", at(2024, 3, 5, 9)},
      {"Tue, 05 Mar 2024", at(2024, 3, 5)},
      {"05-Mar-2024 10:00:00 GMT", at(2024, 3, 5, 10)},
      // RFC 850 and two-digit years (00 to 49 in this century, 50 to 99 in the last).
      {"Tuesday, 05-Mar-24 10:00:00 GMT", at(2024, 3, 5, 10)},
      {"Sunday, 06-Nov-94 08:49:37 GMT", at(1994, 11, 6, 8, 49, 37)},
      {"Thu, 01 Jan 49 00:00:00 GMT", at(2049, 1, 1)},
      {"Sat, 01 Jan 50 00:00:00 GMT", at(1950, 1, 1)},
      // asctime and date(1): the year comes after the time (and the zone).
      {"Tue Mar 5 10:00:00 2024", at(2024, 3, 5, 10)},
      {"Tue Mar  5 10:00:00 2024", at(2024, 3, 5, 10)},
      {"Wed Mar 6 21:33:09 UTC 2024", at(2024, 3, 6, 21, 33, 9)},
      {"Wed Mar  6 21:33:09 CET 2024", at(2024, 3, 6, 20, 33, 9)},
      {"Wed Mar 6 21:33:09 +0100 2024", at(2024, 3, 6, 20, 33, 9)},
      // Twelve-hour clocks and the zones of other continents.
      {"Tue, 05 Mar 2024 10:00 PM GMT", at(2024, 3, 5, 22)},
      {"Tue, 05 Mar 2024 12:30 AM", at(2024, 3, 5, 0, 30)},
      {"Tue, 05 Mar 2024 10:00:00 AEST", at(2024, 3, 5, 0)},
      {"Tue, 05 Mar 2024 10:00:00 NST", at(2024, 3, 5, 13, 30)},
      {"  Tue,  05  Mar  2024  10:00:00  GMT  ", at(2024, 3, 5, 10)},
      // ISO 8601 shapes.
      {"2024-03-05T10:00:00Z", at(2024, 3, 5, 10)},
      {"2024-03-05T10:00Z", at(2024, 3, 5, 10)},
      {"2024-03-05T10:00:00", at(2024, 3, 5, 10)},
      {"2024-03-05T10:00:00+0100", at(2024, 3, 5, 9)},
      {"2024-03-05", at(2024, 3, 5)},
      // Not dates.
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"Tue, 32 Mar 2024 10:00:00 GMT", std::nullopt},
      {"Tue, 05 Foo 2024 10:00:00 GMT", std::nullopt},
      {"Tue, 05 Mar 2024 25:00:00 GMT", std::nullopt},
      {"2024-13-01", std::nullopt},
      // Never a guess: a run of digits is read whole, a time needs its year.
      {"March 2024", std::nullopt},
      {"Tue Mar 5 10:00:00", std::nullopt},
      {"Tue, 05 Mar 20245 10:00:00 GMT", std::nullopt},
      {"Tue, 005 Mar 2024", std::nullopt},
      {"Tue, 05 Mar 2024 13:00 PM", std::nullopt},
      {"1709632800", std::nullopt},
  };
  // Comparing optionals fails a row both when a valid date is refused and when a moment is
  // returned for text that is not a date.
  for (const Case& c : cases) EXPECT_EQ(parse_feed_date(c.text), c.instant) << c.text;
}

}  // namespace
}  // namespace doroze
