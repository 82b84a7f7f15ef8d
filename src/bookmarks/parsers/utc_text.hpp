#pragma once
// Seconds since 1970 as UTC text, for the times bookmark files record.

#include <cstdint>
#include <optional>
#include <string>

namespace doroze {

// "%Y-%m-%dT%H:%M:%SZ" (year of at least four digits, "+" above 9999, "-" before year 0) for
// instants in the years -262143 to 262142; nothing outside them.
std::optional<std::string> utc_text(std::int64_t seconds);

}  // namespace doroze
