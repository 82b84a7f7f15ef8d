#include "app/update/updater.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <thread>

#include "app/update/minisign.hpp"
#include "helpers/minisign_keys.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

// A loopback update service: "/update" answers the release JSON, "/bundle" the update bytes.
class UpdateServer {
 public:
  UpdateServer() {
    server_.Get("/update", [this](const httplib::Request&, httplib::Response& res) {
      if (release_.empty()) {
        res.status = 204;
        return;
      }
      res.set_content(release_, "application/json");
    });
    server_.Get("/bundle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(bundle_, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  void offer(std::string version, std::string signature, std::string bundle, bool per_platform) {
    Json release{{"version", version}, {"notes", "Fixes"}, {"pub_date", "2026-12-01T00:00:00Z"}};
    Json platform{{"signature", signature}, {"url", url("/bundle")}};
    if (per_platform) {
      release["platforms"] = Json{{updater_target(), platform}};
    } else {
      release.update(platform);
    }
    release_ = to_compact(release);
    bundle_ = std::move(bundle);
  }
  void offer_nothing() { release_.clear(); }
  void answer(std::string release) { release_ = std::move(release); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string release_;
  std::string bundle_;
};

std::string read_back(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
  }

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
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(files_in_dir(), 1u);
  }
}

TEST_F(UpdaterTest, RefusesBadSignaturesWithoutWritingAnything) {
  const std::string bundle = "new program";
  testing::MinisignTestKey other_key;
  std::string tampered = bundle;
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
         return s.replace(s.find("file:update"), 11, "file:other!");
       }(),
       bundle, "trusted comment"},
      {"garbage", "not a signature", bundle, "invalid signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.offer("2.0.0", base64_encode(c.signature), c.served, false);
    auto offer = check_for_update(config_);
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
  for (const char* version : {"1.0.1", "1.0.0", "0.9.9", "1.0.1-rc.1", "v1.0.1"}) {
    SCOPED_TRACE(version);
    server_.offer(version, key_.sign(bundle), bundle, false);
    auto offer = check_for_update(config_);
    ASSERT_TRUE(offer) << offer.error();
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
  config_.endpoints = {"file:///etc/passwd"};
  EXPECT_FALSE(check_for_update(config_));
}

}  // namespace
}  // namespace doroze
