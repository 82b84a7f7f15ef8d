#pragma once
// The UTF-8 check of a whole file without holding it: the file is read in cache-sized pieces,
// each checked as soon as it is read, by several threads at once on disjoint stretches of a
// large file, so a file that must be valid UTF-8 as a whole is checked at about the speed it
// is read.

#include <cstddef>
#include <optional>

#include "support/result.hpp"
#include "support/utf8.hpp"

namespace doroze {

// The first invalid place in the first `size` bytes of the opened file `fd` (fewer when it
// ends sooner), as find_utf8_fault gives it for all those bytes at once; nullopt when they are
// valid UTF-8. The error is a read failure. Stretches of at least `min_stretch` bytes get a
// thread each.
inline constexpr std::size_t kUtf8StretchPerThread = 32u << 20;
Result<std::optional<Utf8Fault>> find_utf8_fault_in_file(
    int fd, std::size_t size, std::size_t min_stretch = kUtf8StretchPerThread);

}  // namespace doroze
