#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A touched file in the configured library reaches the page's event stream.
TEST(FileEventStream, ACreatedFileArrivesOnTheTestHostsEventStream) {
  testing::TempDir home;
  const fs::path library = home.path() / "Documents" / "Raridar";
  fs::create_directories(library);
  const fs::path announced = home.path() / "host.out";

  // Closing the host's standard input stops it.
  const std::string command = "HOME='" + home.path().string() + "' XDG_CONFIG_HOME='" +
                              (home.path() / ".config").string() + "' '" + DOROZE_BINARY_DIR +
                              "/doroze-testhost' --stdin > '" + announced.string() + "'";
  FILE* host = ::popen(command.c_str(), "w");
  ASSERT_NE(host, nullptr);
  struct Stop {
    FILE* host;
    ~Stop() { ::pclose(host); }
  } stop{host};

  std::smatch match;
  std::string first_line;
  static const std::regex form(R"(^LISTENING http://127\.0\.0\.1:(\d+)/ TOKEN=(\S+)\n)");
  for (int i = 0; i < 400 && !std::regex_search(first_line, match, form); ++i) {
    std::this_thread::sleep_for(50ms);
    first_line = testing::read_file(announced);
  }
  ASSERT_TRUE(std::regex_search(first_line, match, form)) << first_line;
  const int port = std::stoi(match[1]);
  const std::string token = match[2];

  std::mutex mutex;
  std::string received;
  std::atomic<bool> done{false};
  std::atomic<bool> streaming{false};
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60);
    client.Get("/__events", {{"X-Doroze-Token", token}}, [&](const char* data, size_t length) {
      streaming = true;
      std::lock_guard lock(mutex);
      received.append(data, length);
      return !done.load();
    });
  });

  // The stream's first bytes may come only with the first event: keep touching new files
  // until one of them shows up, each under its own name.
  const std::string expected_prefix = R"({"kind":"Created","path":")" + library.string() + "/note";
  bool seen = false;
  for (int attempt = 0; attempt < 100 && !seen; ++attempt) {
    std::ofstream(library / ("note" + std::to_string(attempt) + ".md")) << "x";
    for (int i = 0; i < 10 && !seen; ++i) {
      std::this_thread::sleep_for(20ms);
      std::lock_guard lock(mutex);
      seen = received.find(expected_prefix) != std::string::npos;
    }
  }
  done = true;
  std::ofstream(library / "last.md") << "x";  // wakes the reader so it can stop
  reader.join();
  std::lock_guard lock(mutex);
  EXPECT_TRUE(seen) << received;
  EXPECT_NE(received.find("file_event"), std::string::npos) << received;
}

}  // namespace
}  // namespace doroze
