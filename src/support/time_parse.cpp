/*
 * Turns date text into a UtcMoment in two stages: a grammar walks a Cursor and fills a Civil with
 * the fields as written, then to_instant checks their ranges and folds them into UTC seconds. One
 * flag makes parse_iso serve both the strict and the loose ISO forms. parse_rfc822 is built from
 * lambdas that share one cursor and one Civil, so the order of their calls is the grammar.
 * parse_feed_date tries loose ISO first and hands the same trimmed text to parse_rfc822 when that
 * fails.
 */
#include "support/time_parse.hpp"

#include <array>
#include <string>

#include "support/ascii.hpp"

namespace doroze {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `month` must be 1 to 12, since month - 1 indexes the table; to_instant tests that before it
// calls here.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

struct Civil {
  std::int64_t year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanoseconds = 0;
  std::int64_t offset_seconds = 0;  // local time minus UTC
};

// Fields are checked here rather than in the grammars, which only bound the number of digits. A
// second of 60 is let through for leap seconds and runs into the next minute: 23:59:60 gives the
// same moment as 00:00:00 of the next day.
std::optional<UtcMoment> to_instant(const Civil& c) {
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > days_in_month(c.year, c.month) ||
      c.hour > 23 || c.minute > 59 || c.second > 60) {
    return std::nullopt;
  }
  // The offset is local minus UTC, so it is subtracted: 2024-03-05T10:00:00+01:00 is 19787 * 86400
  // + 36000 - 3600 = 1709629200.
  const std::int64_t seconds = days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 +
                               c.minute * 60 + c.second - c.offset_seconds;
  return UtcMoment{seconds, c.nanoseconds};
}

// A cursor over the text with the small readers both grammars need.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;

  bool done() const { return i >= s.size(); }
  // The '\0' at the end lets callers compare the next character without asking done() first.
  char peek() const { return done() ? '\0' : s[i]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  // Exactly `n` digits.
  std::optional<unsigned> digits(std::size_t n) {
    if (i + n > s.size()) return std::nullopt;
    unsigned v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (!is_ascii_digit(s[i + k])) return std::nullopt;
      v = v * 10 + static_cast<unsigned>(s[i + k] - '0');
    }
    i += n;
    return v;
  }
  // One or more digits (at most `max`); the count read in `count`.
  std::optional<unsigned> number(std::size_t max, std::size_t* count = nullptr) {
    std::size_t n = 0;
    unsigned v = 0;
    while (n < max && i + n < s.size() && is_ascii_digit(s[i + n])) {
      v = v * 10 + static_cast<unsigned>(s[i + n] - '0');
      ++n;
    }
    if (n == 0) return std::nullopt;
    i += n;
    if (count) *count = n;
    return v;
  }
  // Digits of a fraction of a second; those past nine are dropped.
  std::uint32_t fraction() {
    std::uint32_t nanos = 0;
    int used = 0;
    while (!done() && is_ascii_digit(peek())) {
      if (used < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(peek() - '0');
        ++used;
      }
      // Dropped digits are stepped over too, so the cursor ends on whatever follows the fraction.
      ++i;
    }
    // Scales a short fraction up to nanoseconds: ".5" leaves nanos 5 and used 1, and eight more
    // factors of ten give 500000000.
    for (; used < 9; ++used) nanos *= 10;
    return nanos;
  }
  void skip_space() {
    while (!done() && is_space(peek())) ++i;
  }
};

// "+hh:mm", "+hhmm", "+hh" (the last two only when `loose`).
std::optional<std::int64_t> numeric_offset(Cursor& in, bool loose) {
  const char sign = in.peek();
  if (sign != '+' && sign != '-') return std::nullopt;
  ++in.i;
  auto hours = in.digits(2);
  if (!hours) return std::nullopt;
  std::optional<unsigned> minutes;
  if (in.take(':')) {
    minutes = in.digits(2);
  } else if (loose) {
    // "+01" ends or meets a non-digit and means zero minutes, "+0100" reads two more digits, and
    // "+013" fails.
    minutes = in.done() || !is_ascii_digit(in.peek()) ? 0u : in.digits(2);
  }
  // A strict offset without a colon has left `minutes` empty and is refused here.
  if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const std::int64_t offset = *hours * 3600 + *minutes * 60;
  // The sign covers hours and minutes alike: "-03:30" is -(10800 + 1800) = -12600.
  return sign == '-' ? -offset : offset;
}

// "hh:mm[:ss[.fraction]]" into `c`; false when malformed. `loose` also takes a one-digit hour
// and a comma before the fraction.
bool read_time_of_day(Cursor& in, Civil& c, bool loose, bool& had_seconds) {
  auto hour = loose ? in.number(2) : in.digits(2);
  if (!hour || !in.take(':')) return false;
  auto minute = in.digits(2);
  if (!minute) return false;
  c.hour = *hour;
  c.minute = *minute;
  // Reported to the caller because a time without seconds is well formed here, yet strict RFC 3339
  // must still refuse it.
  had_seconds = in.take(':');
  if (!had_seconds) return true;
  auto second = in.digits(2);
  if (!second) return false;
  c.second = *second;
  if (in.take('.') || (loose && in.take(','))) {
    // fraction() would read no digits as zero, so a bare "10:00:00." has to be caught before it is
    // called.
    if (in.done() || !is_ascii_digit(in.peek())) return false;
    c.nanoseconds = in.fraction();
  }
  return true;
}

// The ISO 8601 shapes: strict RFC 3339 unless `loose`, which also takes a date alone, a time
// without seconds and a missing or colon-less offset.
std::optional<UtcMoment> parse_iso(std::string_view text, bool loose) {
  Cursor in{text};
  Civil c;
  auto year = in.digits(4);
  if (!year || !in.take('-')) return std::nullopt;
  auto month = in.digits(2);
  if (!month || !in.take('-')) return std::nullopt;
  auto day = in.digits(2);
  if (!day) return std::nullopt;
  c.year = *year;
  c.month = *month;
  c.day = *day;
  // A date alone keeps Civil's zero time and offset, that is, midnight UTC.
  if (in.done()) return loose ? to_instant(c) : std::nullopt;
  const char sep = in.peek();
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  ++in.i;
  bool had_seconds = false;
  if (!read_time_of_day(in, c, loose, had_seconds) || (!loose && !had_seconds)) {
    return std::nullopt;
  }
  // Lets a blank stand before the offset, as in "2024-03-05 10:00:00 +0100".
  if (loose) in.skip_space();
  if (in.take('Z') || in.take('z')) {
    c.offset_seconds = 0;
  } else if (auto offset = numeric_offset(in, loose)) {
    c.offset_seconds = *offset;
  } else if (!(loose && in.done())) {
    return std::nullopt;
  }
  // The text must be used up, so trailing characters give no date instead of being ignored as
  // parse_rfc822 does.
  if (!in.done()) return std::nullopt;
  return to_instant(c);
}

std::optional<unsigned> month_from_name(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  if (word.size() < 3) return std::nullopt;
  std::string lowered = ascii_lower(word);
  if (lowered == "sept") lowered = "sep";
  for (unsigned m = 0; m < 12; ++m) {
    // Three letters match as a prefix, other lengths only as the whole name: "mar" and "march" are
    // found, "marc" is not.
    if (lowered.size() == 3 ? kMonths[m].starts_with(lowered) : kMonths[m] == lowered) {
      return m + 1;
    }
  }
  return std::nullopt;
}

bool is_weekday_name(std::string_view word) {
  static constexpr std::array<std::string_view, 7> kDays = {
      "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
  if (word.size() < 3) return false;
  const std::string lowered = ascii_lower(word);
  for (std::string_view d : kDays) {
    if (lowered.size() == 3 ? d.starts_with(lowered) : d == lowered) return true;
  }
  // Longer short forms that neither the three-letter nor the whole-name test accepts.
  return lowered == "tues" || lowered == "thur" || lowered == "thurs";
}

// Named zones of RFC 822 and the ones feeds use most; unknown names count as UTC (as RFC 822
// reads an unknown zone); CST and the other North American names mean those zones.
std::int64_t zone_offset(std::string_view name) {
  // Names must be in lower case, as they are compared with the lowered input.
  struct Zone {
    std::string_view name;
    int minutes;
  };
  static constexpr Zone kZones[] = {
      {"ut", 0},     {"utc", 0},     {"gmt", 0},     {"z", 0},      {"wet", 0},    {"est", -300},
      {"edt", -240}, {"cst", -360},  {"cdt", -300},  {"mst", -420}, {"mdt", -360}, {"pst", -480},
      {"pdt", -420}, {"akst", -540}, {"akdt", -480}, {"hst", -600}, {"ast", -240}, {"adt", -180},
      {"nst", -210}, {"ndt", -150},  {"bst", 60},    {"west", 60},  {"cet", 60},   {"met", 60},
      {"cest", 120}, {"mest", 120},  {"eet", 120},   {"eest", 180}, {"msk", 180},  {"sgt", 480},
      {"hkt", 480},  {"awst", 480},  {"jst", 540},   {"kst", 540},  {"acst", 570}, {"acdt", 630},
      {"aest", 600}, {"aedt", 660},  {"nzst", 720},  {"nzdt", 780},
  };
  const std::string lowered = ascii_lower(name);
  for (const Zone& z : kZones) {
    // Minutes become the seconds that Civil holds: "nst" is -210 minutes, returned as -12600.
    if (z.name == lowered) return z.minutes * 60;
  }
  return 0;
}

}  // namespace

// Counts in years that begin in March, which puts the leap day last so that month lengths follow
// one formula. For 2024-03-05: era 5, yoe 24, mp 0, doy 4, doe 8770, and 730485 + 8770 - 719468 =
// 19787.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // January and February belong to the March-based year that began the year before.
  year -= month <= 2;
  // Rounds down for negative years too, which keeps yoe within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t mp = (static_cast<std::int64_t>(month) + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before month mp, counted from March: April has mp 1
  // and gives 31.
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years; 719468 is the days from 0000-03-01 to 1970-01-01.
  return era * 146097 + doe - 719468;
}

std::optional<UtcMoment> parse_rfc3339(std::string_view text) { return parse_iso(text, false); }

std::optional<UtcMoment> parse_rfc822(std::string_view text) {
  Cursor in{trim(text)};
  Civil c;
  const auto skip_separators = [&] {
    while (!in.done() && (is_space(in.peek()) || in.peek() == ',')) ++in.i;
  };
  // Gives an empty view and leaves the cursor alone when no letter comes next; the name lookups
  // then find nothing.
  const auto word = [&] {
    const std::size_t start = in.i;
    while (!in.done() && is_ascii_alpha(in.peek())) ++in.i;
    return in.s.substr(start, in.i - start);
  };
  // A run of digits read whole: "2024" is never a day of 20 followed by a year of 24.
  const auto whole_number = [&](std::size_t max, std::size_t* count = nullptr) {
    auto value = in.number(max, count);
    if (value && !in.done() && is_ascii_digit(in.peek())) return std::optional<unsigned>();
    return value;
  };
  // "hh:mm[:ss]" with an "AM" or "PM" after it taken into account.
  const auto time_of_day = [&] {
    bool had_seconds = false;
    if (!read_time_of_day(in, c, true, had_seconds)) return false;
    const std::size_t before = in.i;
    in.skip_space();
    const std::string_view meridiem = word();
    const std::string lowered = ascii_lower(meridiem);
    if (lowered == "am" || lowered == "pm") {
      // A twelve-hour clock has no hour 0 or 13, so such a time with "AM" or "PM" is refused.
      if (c.hour < 1 || c.hour > 12) return false;
      // The remainder turns 12 into 0 first: 12 AM is 0, 12 PM is 12 and 3 PM is 15.
      c.hour = c.hour % 12 + (lowered == "pm" ? 12 : 0);
    } else {
      // The word was something else, such as "GMT", and is given back for zone() to read.
      in.i = before;
    }
    return true;
  };
  // Finding no zone is a success that leaves the offset at zero, hence UTC; only a malformed
  // numeric offset standing by itself fails.
  const auto zone = [&] {
    in.skip_space();
    if (in.peek() == '+' || in.peek() == '-') {
      auto offset = numeric_offset(in, true);
      if (!offset) return false;
      c.offset_seconds = *offset;
    } else if (is_ascii_alpha(in.peek())) {
      const std::string_view name = word();
      c.offset_seconds = zone_offset(name);
      // "GMT+0100" and the like.
      if (in.peek() == '+' || in.peek() == '-') {
        if (auto offset = numeric_offset(in, true)) c.offset_seconds += *offset;
      }
    }
    return true;
  };
  const auto year = [&] {
    std::size_t digits = 0;
    auto value = whole_number(4, &digits);
    if (!value) return false;
    c.year = *value;
    // Two digits pivot at 50: "24" is 2024 and "94" is 1994.
    if (digits == 2) c.year += *value < 50 ? 2000 : 1900;
    if (digits == 3) c.year += 1900;  // years counted from 1900, as some scripts write them
    return true;
  };
  // Whether a time of day ("10:00") comes next rather than a year.
  const auto time_follows = [&] {
    std::size_t at = in.i;
    while (at < in.s.size() && is_ascii_digit(in.s[at])) ++at;
    // Only looks ahead, without moving the cursor. "10:00" has at most two digits and then a
    // colon, while "2024" is left for year().
    return at > in.i && at - in.i <= 2 && at < in.s.size() && in.s[at] == ':';
  };

  // Weekday (ignored, right or wrong), then day and month in either order.
  skip_separators();
  if (is_ascii_alpha(in.peek())) {
    const std::size_t start = in.i;
    const std::string_view first = word();
    // Not a weekday, as in "Mar 5 2024": step back so that the month is read below.
    if (!is_weekday_name(first)) in.i = start;
    skip_separators();
  }
  std::optional<unsigned> month, day;
  if (is_ascii_alpha(in.peek())) {
    month = month_from_name(word());
    skip_separators();
    day = whole_number(2);
  } else {
    day = whole_number(2);
    skip_separators();
    // The dash is optional, so the result of take() is not needed.
    in.take('-');  // "05-Mar-2024"
    month = month_from_name(word());
  }
  if (!day || !month) return std::nullopt;
  c.month = *month;
  c.day = *day;
  while (!in.done() && (is_space(in.peek()) || in.peek() == ',' || in.peek() == '-')) ++in.i;

  if (time_follows()) {
    // asctime and date(1): "Tue Mar  5 10:00:00 2024", "Wed Mar  6 21:33:09 UTC 2024".
    if (!time_of_day() || !zone()) return std::nullopt;
    in.skip_space();
    if (!year()) return std::nullopt;
  } else {
    if (!year()) return std::nullopt;
    skip_separators();
    // The time may be missing; a digit here commits to one, and a malformed time then fails the
    // whole date.
    if (!in.done() && is_ascii_digit(in.peek()) && !time_of_day()) return std::nullopt;
    if (!zone()) return std::nullopt;
  }
  // Whatever follows ("(PST)", a stray word) is ignored.
  return to_instant(c);
}

std::optional<UtcMoment> parse_feed_date(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  // RFC 822 dates fail here early, as they do not open with four digits and a dash.
  if (auto iso = parse_iso(text, true)) return iso;
  return parse_rfc822(text);
}

}  // namespace doroze
