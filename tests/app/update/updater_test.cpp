/*
 * Runs the updater end to end against a loopback web server. The server publishes a release,
 * check_for_update turns it into an offer, and download_and_install fetches the package, checks
 * its signature and replaces a small file that plays the installed program. Server, signing key
 * and configuration are shared within a test, which changes the server's answer before asking
 * again. Besides the returned error, the tests look at the program's bytes, its mode and the
 * number of files beside it, so that a half-done install would show.
 */
#include "app/update/updater.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "app/update/minisign.hpp"
#include "feeds/fixtures/fixture_server.hpp"
#include "helpers/minisign_keys.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

// A loopback update service on the TLS loopback web: "/update" answers the release JSON,
// "/bundle" the update bytes.
class UpdateServer {
 public:
  // Starts with an answer for "/update", so a test that offers nothing itself still meets a
  // working service.
  UpdateServer() { offer_nothing(); }

  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(web_.https_port()) + std::string(path);
  }
  std::string http_url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(web_.http_port()) + std::string(path);
  }
  // The authority that signed the web's certificate, as the client is to trust it.
  std::string authority() const { return web_.client_options().trusted_ca_pem; }

  // Publishes a release and its package together. The package is served at "/bundle" whatever
  // bundle_url says, so a test can announce another address, such as a redirect, that ends there.
  void offer(std::string version, std::string signature, std::string bundle, bool per_platform,
             std::string bundle_url = "") {
    Json release{{"version", version}, {"notes", "Fixes"}, {"pub_date", "2026-12-01T00:00:00Z"}};
    Json platform{{"signature", signature},
                  {"url", bundle_url.empty() ? url("/bundle") : bundle_url}};
    // The service may answer in two forms: signature and url under platforms, keyed by the target,
    // or the same two fields merged into the top level beside version.
    if (per_platform) {
      release["platforms"] = Json{{updater_target(), platform}};
    } else {
      release.update(platform);
    }
    answer(to_compact(release));
    web_.serve("/bundle", "application/octet-stream", std::move(bundle));
  }
  // Status 204 with an empty body is how the service says there is no update. The client must read
  // it as success without an offer, not as an error.
  void offer_nothing() { web_.serve("/update", "application/json", "", 204); }
  void answer(std::string release) {
    web_.serve("/update", "application/json", std::move(release));
  }
  testing::FixtureWeb& web() { return web_; }

 private:
  testing::FixtureWeb web_;
};

std::string read_back(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary stream closes at the end of its statement, so the old program is on disk
    // before its mode is set. Mode 0750 differs from the usual 0755, which makes a mode that was
    // not carried over visible.
    exe_ = dir_.path() / "doroze";
    std::ofstream(exe_, std::ios::binary) << "old program";
    std::filesystem::permissions(exe_, std::filesystem::perms(0750));
    config_.endpoints = {server_.url("/update")};
    config_.pubkey = key_.public_key_base64();
    config_.current_version = "1.0.1";
    config_.target = updater_target();
    config_.arch = updater_arch();
    config_.executable = exe_;
    config_.connect_timeout = std::chrono::seconds(20);
    // The server's certificate is signed by its own test authority, so the client has to be told
    // to trust it before an https request can succeed.
    config_.trusted_ca_pem = server_.authority();
  }

  // Counts the entries directly in the program's folder, hidden ones included. A result of 1
  // therefore means that the program is there alone, with no temporary file left beside it.
  size_t files_in_dir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_.path()),
                                             std::filesystem::directory_iterator()));
  }

  testing::TempDir dir_;
  testing::MinisignTestKey key_;
  UpdateServer server_;
  UpdaterConfig config_;
  std::filesystem::path exe_;
};

TEST_F(UpdaterTest, InstallsASignedNewerVersionInBothAnswerForms) {
  for (bool per_platform : {false, true}) {
    // The two rounds use different bytes, so the second cannot pass on what the first installed.
    // The configured version stays 1.0.1, which keeps 1.1.0 newer in both.
    const std::string bundle = per_platform ? "new program B" : "new program A";
    server_.offer("1.1.0", base64_encode(key_.sign(bundle)), bundle, per_platform);
    auto offer = check_for_update(config_);
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_TRUE(offer->has_value());
    EXPECT_EQ((*offer)->version, "1.1.0");
    EXPECT_EQ((*offer)->current_version, "1.0.1");
    EXPECT_EQ((*offer)->body, "Fixes");
    auto installed = download_and_install(config_, **offer);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_back(exe_), bundle);
    struct stat st {};
    ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
    // The replacement must take over the old program's 0750, not the default mode of a newly made
    // file.
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(files_in_dir(), 1u);
  }
}

TEST_F(UpdaterTest, RefusesBadSignaturesWithoutWritingAnything) {
  const std::string bundle = "new program";
  testing::MinisignTestKey other_key;
  std::string tampered = bundle;
  // Flips the lowest bit of one byte: the space at index 3 (0x20) becomes 0x21, so "new!program"
  // is served against a signature made for "new program". The length is unchanged, so a size check
  // would not notice.
  tampered[3] ^= 0x01;
  struct Case {
    const char* name;
    std::string signature;
    std::string served;
    const char* error_part;
  };
  const Case cases[] = {
      {"tampered byte", key_.sign(bundle), tampered, "verification failed"},
      {"legacy tampered", key_.sign(bundle, false), tampered, "verification failed"},
      {"wrong key id", other_key.sign(bundle), bundle, "different key"},
      {"altered comment",
       [&] {
         auto s = key_.sign(bundle);
         // Both texts are 11 characters long, so only the trusted comment's content changes while
         // the package and the signature's layout stay as they were. If the signing helper stopped
         // writing "file:update", find would return npos and replace would throw.
         return s.replace(s.find("file:update"), 11, "file:other!");
       }(),
       bundle, "trusted comment"},
      {"garbage", "not a signature", bundle, "invalid signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.offer("2.0.0", base64_encode(c.signature), c.served, false);
    auto offer = check_for_update(config_);
    // The check succeeds even for a bad signature, since that is judged at install time, once the
    // package's bytes are there to verify.
    ASSERT_TRUE(offer && offer->has_value());
    auto installed = download_and_install(config_, **offer);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find(c.error_part), std::string::npos) << installed.error();
    EXPECT_EQ(read_back(exe_), "old program");
    EXPECT_EQ(files_in_dir(), 1u);
  }
}

TEST_F(UpdaterTest, OffersNothingThatIsNotNewer) {
  const std::string bundle = "program";
  // Equal, older and pre-release versions are no update: 1.0.1-rc.1 ranks below 1.0.1, and the v
  // prefix makes no difference.
  for (const char* version : {"1.0.1", "1.0.0", "0.9.9", "1.0.1-rc.1", "v1.0.1"}) {
    SCOPED_TRACE(version);
    server_.offer(version, key_.sign(bundle), bundle, false);
    auto offer = check_for_update(config_);
    ASSERT_TRUE(offer) << offer.error();
    // An answer that holds nothing newer is a success with an empty value; an error would mean
    // that the service could not be asked or understood.
    EXPECT_FALSE(offer->has_value());
  }
  server_.offer_nothing();
  auto none = check_for_update(config_);
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());

  // An offer of the running version is refused at install time as well.
  UpdateRelease same{"1.0.1", "1.0.1", {}, {}, server_.url("/bundle"), key_.sign(bundle), {}};
  EXPECT_FALSE(download_and_install(config_, same));
  EXPECT_EQ(read_back(exe_), "old program");
}

TEST_F(UpdaterTest, ReadsTheServicesAnswerByItsTableAndRefusesWhatItDoesNotHold) {
  // Neither the signature nor the plain http address is usable, yet an offer is expected: the
  // check reads these fields as text and leaves judging them to the install.
  const std::string download = R"("signature": "s", "url": "http://127.0.0.1:1/bundle")";
  const std::string target = updater_target();
  struct Case {
    std::string release;
    std::string error;  // empty: an offer
  };
  const Case cases[] = {
      {R"({"version": "2.0.0", )" + download + "}", ""},
      {R"({"version": "2.0.0", "notes": null, "pub_date": null, "extra": [1], )" + download + "}",
       ""},
      {R"({"version": "2.0.0", "platforms": {")" + target + R"(": {)" + download + "}}}", ""},
      {R"({"version": "2.0.0", "notes": 5, )" + download + "}",
       "the update service's answer is malformed: invalid type: integer `5`, expected a string"},
      {R"({)" + download + "}",
       "the update service's answer is malformed: missing field `version`"},
      {R"({"version": "2.0.0", "platforms": {"other-target": {)" + download + "}}}",
       "the update service offers nothing for the target " + target},
      {R"({"version": "2.0.0", "platforms": {")" + target + R"(": {"url": "x"}}})",
       "the update service's answer is malformed: missing field `signature`"},
      {R"({"version": "2.0.0", "url": "x"})",
       "the update service's answer lacks the url or signature"},
      {R"(["2.0.0"])", "the update service answered malformed JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.release);
    server_.answer(c.release);
    auto offer = check_for_update(config_);
    if (c.error.empty()) {
      ASSERT_TRUE(offer) << offer.error();
      ASSERT_TRUE(offer->has_value());
      // Both forms of the answer must end in the same offer, so fields nested under platforms are
      // read just like those at the top level.
      EXPECT_EQ((*offer)->signature, "s");
      EXPECT_EQ((*offer)->url, "http://127.0.0.1:1/bundle");
    } else {
      ASSERT_FALSE(offer);
      EXPECT_EQ(offer.error(), c.error);
    }
  }
}

TEST_F(UpdaterTest, ReportsAnUnreachableOrMalformedService) {
  config_.endpoints = {server_.url("/missing")};
  EXPECT_FALSE(check_for_update(config_));
  // A file address must be refused even though the file it names exists on a usual system.
  config_.endpoints = {"file:///etc/passwd"};
  EXPECT_FALSE(check_for_update(config_));
}

TEST_F(UpdaterTest, AsksTheServiceOverHttpsOnly) {
  server_.offer("2.0.0", "s", "new program", false);
  // The first request of this case is https; the step down to http comes with the redirect.
  // Checking the configured address alone would miss it.
  server_.web().redirect("/update-to-http", server_.http_url("/update"));
  const std::string only_https = ": updates are fetched over https only";
  const std::pair<std::string, std::string> cases[] = {
      {server_.http_url("/update"), "refused " + server_.http_url("/update") + only_https},
      {server_.url("/update-to-http"), "refused the redirect of " + server_.url("/update-to-http") +
                                           " to " + server_.http_url("/update") + only_https},
  };
  for (const auto& [endpoint, error] : cases) {
    SCOPED_TRACE(endpoint);
    config_.endpoints = {endpoint};
    auto offer = check_for_update(config_);
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error(), error);
  }
}

// What an install fetches, keeps and leaves: the package over https alone, the old file's
// permission bits and never its set-id or sticky bits (the new file is the installer's), nothing
// of an install that was cut short, and nothing of an answer announced larger than the cap.
TEST_F(UpdaterTest, InstallsOverHttpsWithThePermissionBitsAloneAndLeavesNothingBehind) {
  const std::string bundle = "new program";
  const std::string signature = base64_encode(key_.sign(bundle));
  server_.web().redirect("/to-http", server_.http_url("/bundle"));
  server_.web().redirect("/to-https", server_.url("/bundle"));
  // The shift is done in 64 bits, as 1 << 40 does not fit an int. It gives the 1099511627776 bytes
  // that the expected error names.
  server_.web().serve_huge("/huge", std::uint64_t{1} << 40);
  const std::string only_https = ": updates are fetched over https only";
  struct Case {
    const char* name;
    std::string bundle_url;
    // Old and new mode differ just in the top octal digit: 06755 becomes 0755 and 01775 becomes
    // 0775, so the group's write bit survives while the special bits go.
    mode_t old_mode;
    std::string error;  // empty: installed, with `new_mode`
    mode_t new_mode;
  };
  const Case cases[] = {
      {"an http package address", server_.http_url("/bundle"), 0755,
       "refused " + server_.http_url("/bundle") + only_https, 0},
      {"a redirect to http", server_.url("/to-http"), 0755,
       "refused the redirect of " + server_.url("/to-http") + " to " + server_.http_url("/bundle") +
           only_https,
       0},
      {"a terabyte announced", server_.url("/huge"), 0755,
       "the answer of " + server_.url("/huge") + " announces 1099511627776 bytes, more than " +
           std::to_string(config_.max_download_bytes),
       0},
      {"a redirect within https", server_.url("/to-https"), 0755, "", 0755},
      {"set-user-id and set-group-id", server_.url("/bundle"), 06755, "", 0755},
      {"set-id bits of a program for its group", server_.url("/bundle"), 06750, "", 0750},
      {"the sticky bit", server_.url("/bundle"), 01775, "", 0775},
  };
  // Run as root, the old program is another user's, as a set-id program is.
  const passwd* nobody = ::getuid() == 0 ? ::getpwnam("nobody") : nullptr;
  // The first name looks like the temporary file of an install that was cut short and must be
  // cleared away. The second shares its beginning up to "update" but goes on with "d" instead of
  // "-", so a cleanup that matched too short a prefix would delete it.
  const auto stale = dir_.path() / ".doroze.update-Ab12Cd";
  const auto unrelated = dir_.path() / ".doroze.updated-notes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases may have installed the new program, so each case puts back the old bytes and
    // both neighbouring files.
    std::ofstream(exe_, std::ios::binary | std::ios::trunc) << "old program";
    if (nobody != nullptr) {
      ASSERT_EQ(::chown(exe_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // The mode is set after the owner because chown can clear the set-id bits, which would leave
    // those cases with nothing to test.
    ASSERT_EQ(::chmod(exe_.c_str(), c.old_mode), 0);
    std::ofstream(stale, std::ios::binary) << "half a program";
    std::ofstream(unrelated, std::ios::binary) << "kept";
    server_.offer("2.0.0", signature, bundle, false, c.bundle_url);
    auto offer = check_for_update(config_);
    // The check also passes for the cases that must fail, an http package address among them; the
    // refusal comes from the install.
    ASSERT_TRUE(offer && offer->has_value());
    auto installed = download_and_install(config_, **offer);
    if (!c.error.empty()) {
      ASSERT_FALSE(installed);
      EXPECT_EQ(installed.error(), c.error);
      EXPECT_EQ(read_back(exe_), "old program");
      EXPECT_TRUE(std::filesystem::exists(stale)) << "a refused download writes nothing";
      // The program, the stale file and the unrelated one: a refusal neither adds a file nor
      // cleans up.
      EXPECT_EQ(files_in_dir(), 3u);
      continue;
    }
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_back(exe_), bundle);
    struct stat st {};
    ASSERT_EQ(::stat(exe_.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits, which 0777 would hide.
    EXPECT_EQ(st.st_mode & 07777, c.new_mode);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(read_back(unrelated), "kept");
    // After an install the program and the unrelated file remain; the stale file and the install's
    // own temporary file are gone.
    EXPECT_EQ(files_in_dir(), 2u);
  }
}

}  // namespace
}  // namespace doroze
