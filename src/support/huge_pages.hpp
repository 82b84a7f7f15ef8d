#pragma once
// Large buffers backed by huge pages where the kernel can: a buffer written once from start to
// end then takes one page fault per two megabytes instead of one per four kilobytes, which is
// most of the cost of filling it.

#include <cstddef>
#include <string>

namespace doroze {

// Applies to the whole capacity of `buffer`; buffers under a few megabytes are left as they are.
void prefer_huge_pages(const std::string& buffer);

// The same for `bytes` bytes of memory at `start` (a block or a vector's storage).
void prefer_huge_pages(const void* start, std::size_t bytes);

}  // namespace doroze
