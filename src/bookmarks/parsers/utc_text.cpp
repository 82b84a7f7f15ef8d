/*
 * Splits a count of seconds into a day number and a time of day, converts the day number to a
 * calendar date with integer arithmetic, and formats both parts as text.
 */
#include "bookmarks/parsers/utc_text.hpp"

#include <fmt/format.h>

namespace doroze {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
CivilDate civil_from_days(std::int64_t days) {
  // Counts from 0000-03-01 instead, so that a leap day falls at the end of its counting year.
  days += 719468;
  // Rounds down for negative days as well: -1 becomes -146097 / 146097, era -1, which keeps
  // day_of_era within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
  const std::uint64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months counted from March as 0. For 1970-01-01 day_of_year is 306, so mp is 10, giving month
  // 1, day 1 and a year one higher.
  const std::uint64_t mp = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year =
      static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

}  // namespace

std::optional<std::string> utc_text(std::int64_t seconds) {
  // Floor division: the time of day of an instant before 1970 still counts forward from midnight.
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t of_day = seconds % kSecondsPerDay;
  // For -1 second this turns day 0, second -1 into day -1, second 86399: 1969-12-31T23:59:59Z.
  if (of_day < 0) {
    of_day += kSecondsPerDay;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  if (date.year < kMinYear || date.year > kMaxYear) return std::nullopt;
  std::string year;
  if (date.year < 0) {
    // The sign is written apart because a width of four would count it: year -5 gives -0005.
    year = fmt::format("-{:04}", -date.year);
  } else if (date.year > 9999) {
    year = fmt::format("+{}", date.year);
  } else {
    year = fmt::format("{:04}", date.year);
  }
  return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, date.month, date.day, of_day / 3600,
                     of_day / 60 % 60, of_day % 60);
}

}  // namespace doroze
