// The portable kernel, as a processor without SSE2 (ARM, RISC-V...) runs it.
#define DOROZE_PORTABLE_SCAN
#include <string_view>

#include "support/json_scan.hpp"
#include "support/json_scan_cases.hpp"

namespace doroze {
namespace {

static_assert(std::string_view(kScanKernel) == "portable");

TEST(JsonScan, ThePortableKernelFindsWhatMustBeEscaped) { testing::expect_scans_follow_the_rule(); }

}  // namespace
}  // namespace doroze
