#include "support/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace doroze {

void prefer_huge_pages(const std::string& buffer) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = 2 << 20;
  if (buffer.capacity() < 2 * kHuge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (start + buffer.capacity()) & ~(kHuge - 1);
  // Advice only: where it is refused, the buffer keeps its small pages.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)buffer;
#endif
}

}  // namespace doroze
