#pragma once
// Checks a property list's shape before the property-list library sees it: the library recurses
// once per nesting level and expands shared values of binary lists, so a hostile file could
// exhaust the stack or the memory.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bookmarks/model.hpp"
#include "support/result.hpp"

namespace doroze {

inline constexpr std::size_t kMaxPlistNesting = 128;
inline constexpr std::size_t kMaxPlistValues = std::size_t{8} << 20;
// What one value takes once the library has built it, besides its text: its node, its data and
// their allocations.
inline constexpr std::uint64_t kPlistValueBytes = 160;

// Refuses an XML list nested deeper than kMaxPlistNesting containers or declaring entities, and
// a binary list nested too deep, referring to itself, or expanding to more than
// kMaxPlistValues values or `max_bytes` bytes (kPlistValueBytes a value and the bytes of its
// text). What passes may still be refused by the library itself.
Result<void> check_plist_shape(std::string_view bytes, std::uint64_t max_bytes);
// The same with the budget the default rule gives a file of these bytes.
Result<void> check_plist_shape(std::string_view bytes);

}  // namespace doroze
