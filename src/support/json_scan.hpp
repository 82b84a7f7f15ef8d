#pragma once
// Finding the bytes a JSON string cannot hold as they are (the quote, the backslash and the
// controls below 0x20), sixteen at a time: with SSE2 where the processor has it, else with a
// portable loop that answers the same. The JSON reader and the fast JSON writer share it.
//
// Defining DOROZE_PORTABLE_SCAN before including this header gives the portable kernel on any
// processor, so a test can run it; each kernel lives in a namespace of its own, so both can be in
// one program.

#include <cstddef>

#if defined(__SSE2__) && !defined(DOROZE_PORTABLE_SCAN)
#include <emmintrin.h>
#define DOROZE_SCAN_SSE2 1
#endif

namespace doroze {
#if defined(DOROZE_SCAN_SSE2)
inline namespace scan_sse2 {
#else
inline namespace scan_portable {
#endif

// The kernel this build runs: "sse2" or "portable".
#if defined(DOROZE_SCAN_SSE2)
inline constexpr char kScanKernel[] = "sse2";
#else
inline constexpr char kScanKernel[] = "portable";
#endif

// The bytes escape_mask looks at in one call.
inline constexpr std::size_t kScanBlock = 16;

// Bit k set when byte k of the sixteen at `p` must be escaped; the bytes of 0x80 and above in
// `high` the same way.
inline unsigned escape_mask(const char* p, unsigned& high) {
#if defined(DOROZE_SCAN_SSE2)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  const __m128i limit = _mm_set1_epi8(0x1F);
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
  high = static_cast<unsigned>(_mm_movemask_epi8(v));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
#else
  unsigned mask = 0;
  high = 0;
  for (std::size_t k = 0; k < kScanBlock; ++k) {
    const auto c = static_cast<unsigned char>(p[k]);
    mask |= unsigned{c == '"' || c == '\\' || c < 0x20} << k;
    high |= unsigned{c >= 0x80} << k;
  }
  return mask;
#endif
}

// Offset of the first byte in [p, end) that must be escaped, or end - p when there is none.
inline std::size_t plain_run(const char* p, const char* end) {
  const char* start = p;
  while (end - p >= static_cast<std::ptrdiff_t>(kScanBlock)) {
    unsigned high = 0;
    const unsigned mask = escape_mask(p, high);
    if (mask != 0) return static_cast<std::size_t>(p - start + __builtin_ctz(mask));
    p += kScanBlock;
  }
  while (p < end) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) break;
    ++p;
  }
  return static_cast<std::size_t>(p - start);
}

}  // namespace scan_sse2 / scan_portable
}  // namespace doroze

#undef DOROZE_SCAN_SSE2
