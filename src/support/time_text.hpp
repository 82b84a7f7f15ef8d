#pragma once
// Time as text: the one writer of RFC 3339 moments in UTC.

#include <cstdint>
#include <string>

namespace doroze {

// How the zone is written: "Z" or the numeric "+00:00".
enum class UtcZone { Z, NumericOffset };

// A moment: seconds since 1970-01-01T00:00:00Z, and nanoseconds into that second.
struct UtcMoment {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
  friend bool operator==(const UtcMoment&, const UtcMoment&) = default;
};

// The calendar fields of a moment (proleptic Gregorian, astronomical year numbering).
struct CivilTime {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to 31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
};

CivilTime civil_time(std::int64_t seconds);

// "2026-12-15T02:42:49Z" (or "...+00:00"). A fraction of a second takes the fewest of 3, 6 or 9
// digits that hold it exactly and is left out when it is zero. Years take at least four
// digits; years past 9999 are written with "+" and those before year 0 with "-" (the expanded
// form).
std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanoseconds = 0,
                        UtcZone zone = UtcZone::Z);

// The system clock's current moment.
UtcMoment utc_now();

// The current moment as the stores write it: RFC 3339 with "+00:00" and the fewest fraction
// digits that hold it.
std::string utc_now_text();

}  // namespace doroze
