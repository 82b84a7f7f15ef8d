#pragma once
// Semantic versions ("1.0.1", "2.0.0-beta.2+build.5") and their precedence.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace doroze {

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated identifiers; empty for a release
  std::string build;             // ignored for precedence

  std::string to_string() const;
};

// Parses a version; a leading "v" is accepted.
Result<SemVer> parse_semver(std::string_view text);

// Precedence by the semantic-versioning rules (build metadata does not count).
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace doroze
