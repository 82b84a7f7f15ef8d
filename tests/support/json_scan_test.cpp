// The kernel this processor runs (SSE2 on x86-64).
#include "support/json_scan.hpp"

#include <string_view>

#include "support/json_scan_cases.hpp"

namespace doroze {
namespace {

#if defined(__x86_64__)
static_assert(std::string_view(kScanKernel) == "sse2");
#endif

TEST(JsonScan, TheKernelOfThisProcessorFindsWhatMustBeEscaped) {
  testing::expect_scans_follow_the_rule();
}

}  // namespace
}  // namespace doroze
