#pragma once
// Self-update: asks the update service whether a newer version exists, downloads it, verifies
// its minisign signature against the built-in public key and only then replaces the executable.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/codec.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

// Where one target's update is downloaded, and its minisign signature.
struct ReleaseDownload {
  std::string signature;
  std::string url;
};

constexpr auto describe(Of<ReleaseDownload>) {
  using D = ReleaseDownload;
  return record<D>("ReleaseDownload", "updater", "", field("signature", &D::signature),
                   field("url", &D::url));
}

// What the update service answers: the newest version, and its download either per target under
// "platforms" or, for the one target asked about, at the top level.
struct ReleaseManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::string> signature;
  std::optional<std::string> url;
  std::optional<std::map<std::string, ReleaseDownload>> platforms;
};

constexpr auto describe(Of<ReleaseManifest>) {
  using M = ReleaseManifest;
  return record<M>("ReleaseManifest", "updater", "", field("version", &M::version),
                   field("notes", &M::notes), field("pub_date", &M::pub_date),
                   field("signature", &M::signature), field("url", &M::url),
                   field("platforms", &M::platforms));
}

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // tried in order; "{{current_version}}", "{{target}}" and
                                       // "{{arch}}" are replaced
  std::string pubkey;                  // Base64 of a minisign public-key file
  std::string current_version;
  std::string target;  // e.g. "linux-x86_64"
  std::string arch;    // e.g. "x86_64"
  std::filesystem::path executable;
  std::size_t max_manifest_bytes = 1 << 20;
  std::size_t max_download_bytes = std::size_t{512} << 20;
  std::chrono::seconds connect_timeout{30};
  std::chrono::seconds stall_timeout{60};
  std::chrono::seconds total_timeout{1800};
  // For tests: the only certificate authorities trusted (PEM); empty means the system's.
  std::string trusted_ca_pem;
};

struct UpdateRelease {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  std::string url;
  std::string signature;
  Json raw_json;
};

// The running target and architecture of this build ("linux-x86_64", "x86_64").
std::string updater_target();
std::string updater_arch();

// Null when the service answers 204 or offers no version newer than the running one.
Result<std::optional<UpdateRelease>> check_for_update(const UpdaterConfig& config);

// Downloads the offer, verifies its signature, and atomically replaces `config.executable`,
// keeping its permission bits. Nothing is written unless the signature verifies and the version
// is newer; what an earlier install left half written beside it is removed first.
Result<void> download_and_install(const UpdaterConfig& config, const UpdateRelease& offer);

}  // namespace doroze
