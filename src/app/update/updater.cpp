/*
 * Looks for a newer release at the configured endpoints and installs one by replacing the
 * executable. A check turns the first usable answer into an offer, which the caller passes back to
 * be installed. Installing parses the key and versions, downloads the file into memory, verifies
 * it, and only then touches the disk. The two steps share no state beyond the configuration and
 * the offer, so the version comparison is made in both.
 */
#include "app/update/updater.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "app/update/minisign.hpp"
#include "app/update/semver.hpp"
#include "feeds/fetch/http_module.hpp"
#include "support/files.hpp"

namespace doroze {
namespace {

using HttpAnswer = PlainAnswer;

// The manifest and the download both go through here and so share timeouts and certificate
// settings; only the size limit and the Accept header line differ.
Result<HttpAnswer> http_get(const UpdaterConfig& config, const std::string& url, std::size_t limit,
                            const char* accept) {
  auto module = http_module();
  if (!module) return std::move(module).take_error();
  return (*module)->plain_get(PlainGet{url, limit, accept, config.connect_timeout,
                                       config.stall_timeout, config.total_timeout,
                                       config.trusted_ca_pem});
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the placeholder is
  // not expanded again. The text searched for must not be empty.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

Result<std::optional<UpdateRelease>> read_release(const UpdaterConfig& config,
                                                  const std::string& text) {
  auto parsed = parse_strict(text);
  if (!parsed || !parsed->is_object()) return fail("the update service answered malformed JSON");
  auto release = read_json<ReleaseManifest>(*parsed);
  if (!release) return fail("the update service's answer is malformed: " + release.error());
  auto version = parse_semver(release->version);
  auto current = parse_semver(config.current_version);
  if (!version) return fail(version.error());
  if (!current) return fail(current.error());
  // Decided before the download fields are looked at, so a manifest for the running version or an
  // older one means "no update" even if it lacks a url, a signature or this target.
  if (compare_semver(*version, *current) != std::strong_ordering::greater)
    return std::optional<UpdateRelease>();

  std::optional<std::string> url = release->url, signature = release->signature;
  // A "platforms" map overrides the top-level url and signature. A target missing from it is an
  // error, with no fall back to the top-level pair.
  if (release->platforms) {
    const auto entry = release->platforms->find(config.target);
    if (entry == release->platforms->end()) {
      return fail(
          fmt::format("the update service offers nothing for the target {}", config.target));
    }
    url = entry->second.url;
    signature = entry->second.signature;
  }
  if (!url || !signature) return fail("the update service's answer lacks the url or signature");

  UpdateRelease offer;
  offer.current_version = config.current_version;
  // Printed from the parsed form, so a leading "v" is gone: "v1.2.0" is offered as "1.2.0".
  offer.version = version->to_string();
  offer.date = std::move(release->pub_date);
  offer.body = std::move(release->notes);
  offer.url = std::move(*url);
  offer.signature = std::move(*signature);
  offer.raw_json = std::move(*parsed);
  return std::optional<UpdateRelease>(std::move(offer));
}

// Removes what an install that was cut short left beside the program: its temporary files,
// which nothing else would ever remove (up to the download cap each).
void remove_earlier_temporaries(const std::filesystem::path& folder, const std::string& prefix) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A name equal to the bare prefix is skipped too, because the temporary files carry six more
    // characters after it.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // A separate error code, so that failing to examine one entry does not end the loop, which
    // stops on ec.
    std::error_code kind_ec;
    // Real folders are left alone. is_directory follows links, so the second test lets a link to a
    // folder be unlinked as the link it is.
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) continue;
    ::unlink(it->path().c_str());
  }
}

// Writes the new executable beside the old one and renames it over it. The new file is the
// installing user's, so it keeps only the old one's permission bits: set-id bits carried over
// would hand the old owner's rights to the installer's file.
Result<void> replace_executable(const std::filesystem::path& target, std::string_view bytes) {
  struct stat st {};
  mode_t mode = 0755;
  // Only the permission bits are taken, so 04755 becomes 0755; 0755 also serves when there is no
  // old file to ask.
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 0777;
  const auto folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  const std::string prefix = "." + target.filename().string() + ".update-";
  // Must run before the new temporary file is made, since that file's name matches the same
  // prefix.
  remove_earlier_temporaries(folder, prefix);
  // Placed in the target's own folder because rename cannot cross file systems. mkostemp writes
  // the chosen name into this string, which the later unlink and rename calls use.
  std::string temp = (folder / (prefix + "XXXXXX")).string();
  UniqueFd file(::mkostemp(temp.data(), O_CLOEXEC));
  if (!file) return fail(fmt::format("cannot write the update: {}", os_error(errno)));
  // Takes the error number as an argument because closing and unlinking may change errno before
  // the message is built.
  auto abandon = [&](int err) {
    file.reset();
    ::unlink(temp.c_str());
    return fail(fmt::format("cannot write the update: {}", os_error(err)));
  };
  if (!write_all(file.get(), bytes)) return abandon(errno);
  // mkostemp creates the file with mode 0600, so the bits must be set explicitly. The fsync comes
  // before the rename so that a crash cannot leave the program's name on unwritten contents.
  if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) return abandon(errno);
  // release gives up ownership first, so the descriptor is not closed a second time.
  if (::close(file.release()) != 0) {
    ::unlink(temp.c_str());
    return fail(fmt::format("cannot write the update: {}", os_error(errno)));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return fail(fmt::format("cannot install the update: {}", os_error(err)));
  }
  // Syncing the folder makes the rename itself durable. A failure is ignored, as the new file is
  // already in place.
  if (const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir) {
    ::fsync(dir.get());
  }
  return {};
}

}  // namespace

// Fixed when compiling, so a 32-bit x86 build answers "i686" even on a 64-bit processor.
std::string updater_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

std::string updater_target() { return "linux-" + updater_arch(); }

Result<std::optional<UpdateRelease>> check_for_update(const UpdaterConfig& config) {
  if (config.endpoints.empty()) return fail("Updater does not have any endpoints set.");
  std::string last_error = "Could not fetch a valid release JSON from the remote";
  for (const auto& endpoint : config.endpoints) {
    auto url = replace_all(endpoint, "{{current_version}}", config.current_version);
    url = replace_all(url, "{{target}}", config.target);
    url = replace_all(url, "{{arch}}", config.arch);
    auto answer = http_get(config, url, config.max_manifest_bytes, "Accept: application/json");
    if (!answer) {
      last_error = answer.error();
      continue;
    }
    // An answer of "no update" ends the search just as an offer does; only failures move on to the
    // next endpoint. With a 500 from the first and a 204 from the second, the result is no update
    // and no error. If all fail, the last failure is reported.
    if (answer->status == 204) return std::optional<UpdateRelease>();
    if (answer->status != 200) {
      last_error = fmt::format("the update service answered status {}", answer->status);
      continue;
    }
    auto offer = read_release(config, answer->body);
    if (offer) return offer;
    last_error = offer.error();
  }
  return fail(last_error);
}

Result<void> download_and_install(const UpdaterConfig& config, const UpdateRelease& offer) {
  if (config.executable.empty()) return fail("cannot find the program's executable");
  auto key = decode_minisign_public_key(config.pubkey);
  if (!key) return fail(key.error());
  auto version = parse_semver(offer.version);
  auto current = parse_semver(config.current_version);
  // Checked before the download, so an equal or older version costs no transfer.
  if (!version || !current || compare_semver(*version, *current) != std::strong_ordering::greater) {
    return fail(fmt::format("version {} is not newer than the running version {}", offer.version,
                            config.current_version));
  }
  auto answer =
      http_get(config, offer.url, config.max_download_bytes, "Accept: application/octet-stream");
  if (!answer) return fail(answer.error());
  if (answer->status != 200) {
    return fail(fmt::format("download failed: the server answered status {}", answer->status));
  }
  // The body verified here is the same buffer that is written below; it is not fetched or read
  // again in between.
  if (auto verified = verify_minisign(*key, answer->body, offer.signature); !verified) {
    return fail(verified.error());
  }
  return replace_executable(config.executable, answer->body);
}

}  // namespace doroze
