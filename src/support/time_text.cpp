/*
 * Splits a count of seconds into calendar fields and formats them as RFC 3339 text in UTC.
 * rfc3339_utc does its calendar work through civil_time, and utc_now_text feeds it the clock
 * reading from utc_now. Both divisions that may meet negative values go through floor_div, so
 * moments before 1970 come out right.
 */
#include "support/time_text.hpp"

#include <fmt/format.h>

#include <ctime>

namespace doroze {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// C++ division rounds toward zero. Second -1 must fall on day -1 with 86399 seconds into it, not
// on day 0 with a negative time.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

CivilTime civil_time(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, kSecondsPerDay);
  const std::int64_t of_day = seconds - days * kSecondsPerDay;
  // Days since 1970-01-01 to a date (H. Hinnant's civil_from_days), in eras of 400 years.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out of doe before dividing by 365, which gives a year of the era from 0 to
  // 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilTime civil;
  civil.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  civil.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  // Years here begin in March, so January and February belong to the next calendar year.
  civil.year = yoe + era * 400 + (civil.month <= 2 ? 1 : 0);
  civil.hour = static_cast<unsigned>(of_day / 3600);
  civil.minute = static_cast<unsigned>(of_day / 60 % 60);
  civil.second = static_cast<unsigned>(of_day % 60);
  return civil;
}

std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanoseconds, UtcZone zone) {
  const CivilTime t = civil_time(seconds);
  std::string out;
  if (t.year < 0) {
    out = fmt::format("-{:04}", -t.year);
  } else if (t.year > 9999) {
    out = fmt::format("+{}", t.year);
  } else {
    out = fmt::format("{:04}", t.year);
  }
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", t.month, t.day, t.hour, t.minute, t.second);
  if (nanoseconds != 0) {
    // Tries the shortest form first: 500000000 gives ".500", 1500000 gives ".001500" and 1 gives
    // ".000000001".
    if (nanoseconds % 1000000 == 0) {
      out += fmt::format(".{:03}", nanoseconds / 1000000);
    } else if (nanoseconds % 1000 == 0) {
      out += fmt::format(".{:06}", nanoseconds / 1000);
    } else {
      out += fmt::format(".{:09}", nanoseconds);
    }
  }
  out += zone == UtcZone::Z ? "Z" : "+00:00";
  return out;
}

UtcMoment utc_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

std::string utc_now_text() {
  const UtcMoment now = utc_now();
  return rfc3339_utc(now.seconds, now.nanoseconds, UtcZone::NumericOffset);
}

}  // namespace doroze
