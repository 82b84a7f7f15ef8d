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

std::optional<UtcMoment> to_instant(const Civil& c) {
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > days_in_month(c.year, c.month) ||
      c.hour > 23 || c.minute > 59 || c.second > 60) {
    return std::nullopt;
  }
  const std::int64_t seconds = days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 +
                               c.minute * 60 + c.second - c.offset_seconds;
  return UtcMoment{seconds, c.nanoseconds};
}

// A cursor over the text with the small readers both grammars need.
struct Cursor {
  std::string_view s;
  std::size_t i = 0;

  bool done() const { return i >= s.size(); }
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
      ++i;
    }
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
    minutes = in.done() || !is_ascii_digit(in.peek()) ? 0u : in.digits(2);
  }
  if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const std::int64_t offset = *hours * 3600 + *minutes * 60;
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
  had_seconds = in.take(':');
  if (!had_seconds) return true;
  auto second = in.digits(2);
  if (!second) return false;
  c.second = *second;
  if (in.take('.') || (loose && in.take(','))) {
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
  if (in.done()) return loose ? to_instant(c) : std::nullopt;
  const char sep = in.peek();
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  ++in.i;
  bool had_seconds = false;
  if (!read_time_of_day(in, c, loose, had_seconds) || (!loose && !had_seconds)) {
    return std::nullopt;
  }
  if (loose) in.skip_space();
  if (in.take('Z') || in.take('z')) {
    c.offset_seconds = 0;
  } else if (auto offset = numeric_offset(in, loose)) {
    c.offset_seconds = *offset;
  } else if (!(loose && in.done())) {
    return std::nullopt;
  }
  if (!in.done()) return std::nullopt;
  return to_instant(c);
}

std::optional<unsigned> month_from_name(std::string_view word) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  if (word.size() < 3) return std::nullopt;
  std::string lowered;
  for (char ch : word) lowered += ascii_lower(ch);
  if (lowered == "sept") lowered = "sep";
  for (unsigned m = 0; m < 12; ++m) {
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
  std::string lowered;
  for (char ch : word) lowered += ascii_lower(ch);
  for (std::string_view d : kDays) {
    if (lowered.size() == 3 ? d.starts_with(lowered) : d == lowered) return true;
  }
  return lowered == "tues" || lowered == "thur" || lowered == "thurs";
}

// Named zones of RFC 822 and a few more that feeds use; unknown names count as UTC.
std::int64_t zone_offset(std::string_view name) {
  struct Zone {
    std::string_view name;
    int hours;
  };
  static constexpr Zone kZones[] = {
      {"ut", 0},   {"utc", 0},  {"gmt", 0},  {"z", 0},    {"est", -5}, {"edt", -4},
      {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7},
      {"bst", 1},  {"cet", 1},  {"cest", 2}, {"eet", 2},  {"eest", 3}, {"jst", 9},
  };
  std::string lowered;
  for (char ch : name) lowered += ascii_lower(ch);
  for (const Zone& z : kZones) {
    if (z.name == lowered) return z.hours * 3600;
  }
  return 0;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t mp = (static_cast<std::int64_t>(month) + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::optional<UtcMoment> parse_rfc3339(std::string_view text) { return parse_iso(text, false); }

std::optional<UtcMoment> parse_rfc822(std::string_view text) {
  Cursor in{trim(text)};
  Civil c;
  const auto skip_separators = [&] {
    while (!in.done() && (is_space(in.peek()) || in.peek() == ',')) ++in.i;
  };
  const auto word = [&] {
    const std::size_t start = in.i;
    while (!in.done() && is_ascii_alpha(in.peek())) ++in.i;
    return in.s.substr(start, in.i - start);
  };

  // Weekday (ignored, right or wrong), then day and month in either order.
  skip_separators();
  if (is_ascii_alpha(in.peek())) {
    const std::size_t start = in.i;
    const std::string_view first = word();
    if (!is_weekday_name(first)) in.i = start;
    skip_separators();
  }
  std::optional<unsigned> month, day;
  if (is_ascii_alpha(in.peek())) {
    month = month_from_name(word());
    skip_separators();
    day = in.number(2);
  } else {
    day = in.number(2);
    skip_separators();
    in.take('-');  // "05-Mar-2024"
    month = month_from_name(word());
  }
  if (!day || !month) return std::nullopt;
  while (!in.done() && (is_space(in.peek()) || in.peek() == ',' || in.peek() == '-')) ++in.i;
  std::size_t year_digits = 0;
  auto year = in.number(4, &year_digits);
  if (!year) return std::nullopt;
  c.year = *year;
  if (year_digits == 2) c.year += *year < 50 ? 2000 : 1900;
  if (year_digits == 3) c.year += 1900;
  c.month = *month;
  c.day = *day;

  skip_separators();
  bool had_seconds = false;
  if (!in.done() && is_ascii_digit(in.peek()) && !read_time_of_day(in, c, true, had_seconds)) {
    return std::nullopt;
  }
  in.skip_space();
  if (in.peek() == '+' || in.peek() == '-') {
    auto offset = numeric_offset(in, true);
    if (!offset) return std::nullopt;
    c.offset_seconds = *offset;
  } else if (is_ascii_alpha(in.peek())) {
    const std::string_view zone = word();
    c.offset_seconds = zone_offset(zone);
    // "GMT+0100" and the like.
    if (in.peek() == '+' || in.peek() == '-') {
      if (auto offset = numeric_offset(in, true)) c.offset_seconds += *offset;
    }
  }
  // Whatever follows ("(PST)", a stray word) is ignored.
  return to_instant(c);
}

std::optional<UtcMoment> parse_feed_date(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  if (auto iso = parse_iso(text, true)) return iso;
  return parse_rfc822(text);
}

}  // namespace doroze
