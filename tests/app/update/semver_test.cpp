/*
 * Checks how version texts are parsed and ranked: neighbours in a sorted list are compared in both
 * directions, a build suffix is shown not to affect rank, and malformed texts must give no value.
 */
#include "app/update/semver.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

TEST(SemVer, OrdersByPrecedence) {
  // Each version ranks below the next.
  const char* ascending[] = {"0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                             "1.0.0",      "1.0.1",        "1.2.0",         "10.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = parse_semver(ascending[i]);
    auto b = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(a && b) << ascending[i];
    EXPECT_EQ(compare_semver(*a, *b), std::strong_ordering::less) << ascending[i];
    EXPECT_EQ(compare_semver(*b, *a), std::strong_ordering::greater) << ascending[i];
  }
  // The leading v is accepted but dropped from the text form, while the build part stays in that
  // text though it counts for nothing in the comparison.
  auto with_build = parse_semver("v1.0.1+build.7");
  ASSERT_TRUE(with_build);
  EXPECT_EQ(compare_semver(*with_build, *parse_semver("1.0.1")), std::strong_ordering::equal);
  EXPECT_EQ(with_build->to_string(), "1.0.1+build.7");
}

TEST(SemVer, RefusesMalformedVersions) {
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-01",
                          "1.0.0+", "-1.0.0", "1.0.0-a..b"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

}  // namespace
}  // namespace doroze
