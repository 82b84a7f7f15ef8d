#pragma once
// Checks a property list's shape before the property-list library sees it: the library recurses
// once per nesting level and expands shared values of binary lists, so a hostile file could
// exhaust the stack or the memory.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/result.hpp"

namespace doroze {

inline constexpr std::size_t kMaxPlistNesting = 128;
inline constexpr std::size_t kMaxPlistValues = std::size_t{8} << 20;
// What the expanded values may take once built: 64 bytes a value and the bytes of its text.
inline constexpr std::uint64_t kMaxPlistBytes = std::uint64_t{256} << 20;

// Refuses an XML list nested deeper than kMaxPlistNesting containers or declaring entities, and
// a binary list nested too deep, referring to itself, or expanding to more than
// kMaxPlistValues values or kMaxPlistBytes bytes. What passes may still be refused by the library
// itself.
Result<void> check_plist_shape(std::string_view bytes);

}  // namespace doroze
