#include "support/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace doroze {

void prefer_huge_pages(const void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = 2 << 20;
  if (bytes < 2 * kHuge) return;
  const auto at = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (at + bytes) & ~(kHuge - 1);
  // Advice only: where it is refused, the memory keeps its small pages.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

void prefer_huge_pages(const std::string& buffer) {
  prefer_huge_pages(buffer.data(), buffer.capacity());
}

}  // namespace doroze
