#pragma once
// Reading times written by others: RFC 3339 (and the looser ISO 8601 shapes feeds use) and the
// RFC 822 dates of RSS, read leniently as they are found in the wild (no weekday, a wrong
// weekday, two-digit years, full month names, zone names, no seconds). The one date reader of
// every feed format. Writing times is support/time_text's job.

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/time_text.hpp"

namespace doroze {

// Strict RFC 3339 date-time: "2024-03-05T10:00:00.5+01:00"; "T", "t" or a blank between date and
// time; the offset ("Z", "z" or "+hh:mm") required; digits past nanoseconds are dropped.
std::optional<UtcMoment> parse_rfc3339(std::string_view text);

// RFC 822 / RFC 1123 dates, leniently: "Tue, 5 Mar 2024 10:00:00 GMT", "05 March 24 10:00 +0100",
// "Mar 5 2024 10:00:00 EST", RFC 850's "Tuesday, 05-Mar-24 10:00:00 GMT", and the year after
// the time as asctime and date(1) write it ("Tue Mar  5 10:00:00 2024", "Wed Mar  6 21:33:09
// UTC 2024"). A missing or unknown zone is taken as UTC. A text that is not read whole up to
// its zone gives no date rather than a guess.
std::optional<UtcMoment> parse_rfc822(std::string_view text);

// Any date a feed may hold: RFC 3339, the looser ISO 8601 forms (no seconds, no offset, "+hhmm",
// a date alone), then RFC 822. Surrounding white space is ignored.
std::optional<UtcMoment> parse_feed_date(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace doroze
