/*
 * Builds and recognises the hidden names of entries being replaced or deleted. The process id
 * written into a name is parsed back out later and checked against the running processes, which
 * tells work in progress from leftovers.
 */
#include "support/staging_names.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <random>

namespace doroze {

std::string staging_name_for(std::string_view name, std::string_view marker) {
  std::random_device random;
  return fmt::format(".{}{}{}-{:08x}{:08x}", name, marker, ::getpid(), random(), random());
}

namespace {

// The pid after `marker` at `at` in `entry`, when the rest is "<pid>-<hex>".
std::optional<pid_t> pid_after(std::string_view entry, std::size_t at) {
  // Zero and negative numbers are refused because kill() would take them for process groups. The
  // end is checked before `*end` is read.
  const std::string_view rest = entry.substr(at);
  long pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || end == rest.data() || pid <= 0 || end == rest.data() + rest.size() ||
      *end != '-') {
    return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

}  // namespace

std::optional<pid_t> staging_owner(std::string_view entry, std::string_view name,
                                   std::string_view marker) {
  if (!entry.starts_with('.')) return std::nullopt;
  if (!name.empty()) {
    const std::string prefix = fmt::format(".{}{}", name, marker);
    if (!entry.starts_with(prefix)) return std::nullopt;
    return pid_after(entry, prefix.size());
  }
  // Any entry: the last marker in the name (an entry's own name may hold one).
  for (const std::string_view m : {kReplacingMarker, kDeletingMarker}) {
    if (!marker.empty() && m != marker) continue;
    const std::size_t at = entry.rfind(m);
    // A position below 2 leaves no room for the leading dot and at least one character of name.
    if (at == std::string_view::npos || at < 2) continue;
    if (auto pid = pid_after(entry, at + m.size())) return pid;
  }
  return std::nullopt;
}

bool is_abandoned_staging(std::string_view entry, std::string_view name, std::string_view marker) {
  const std::optional<pid_t> owner = staging_owner(entry, name, marker);
  if (!owner || *owner == ::getpid()) return false;
  // Signal 0 delivers nothing and just tests for the process. Failure with EPERM means it exists
  // under another user, so ESRCH alone counts as gone.
  return ::kill(*owner, 0) != 0 && errno == ESRCH;
}

}  // namespace doroze
