// The test host: the real back end with an HTTP front on 127.0.0.1 in place of the window, and
// doubles for the desktop. Prints its address and token on the first line, then serves until it
// is told to stop (SIGTERM, SIGINT) or its standard input closes when started with --stdin.

#include <sodium.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "app/framework/framework_commands.hpp"
#include "app/ipc/call_router.hpp"
#include "app/startup.hpp"
#include "testhost/doubles.hpp"
#include "testhost/event_stream.hpp"
#include "testhost/server.hpp"

namespace {

using namespace doroze;

// Reads a whole file named on the command line; empty when it cannot be read.
std::string file_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int run(bool watch_stdin, HttpClientOptions feed_http) {
  if (sodium_init() < 0) {
    std::cerr << "doroze-testhost: libsodium failed to initialise\n";
    return 101;
  }
  auto script = std::make_shared<testhost::Script>();
  auto events = std::make_shared<testhost::EventStreams>();
  auto platform = std::make_shared<testhost::FakePlatform>(script);
  auto window = std::make_shared<testhost::FakeWindow>(script);

  std::unique_ptr<Application> app = build_application(
      {.events = events, .platform = platform, .feed_http = std::move(feed_http)});
  run_setup_hook(*app);

  auto router =
      std::make_shared<const CallRouter>(CommandGrantTable::main_window(), *app->dispatcher,
                                         make_framework_commands(platform), app->state->runtime);
  const std::string token = testhost::random_token();
  testhost::HostServer server({.router = router,
                               .events = events,
                               .script = script,
                               .window = window,
                               .assets = EmbeddedAssetStore(embedded_asset_table()),
                               .token = token,
                               .feeds = app->state->managed.manager});

  // Signals are taken by a waiting thread so that the server stops cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  const int port = server.bind();
  if (port <= 0) {
    std::cerr << "doroze-testhost: cannot bind 127.0.0.1\n";
    return 101;
  }
  std::cout << "LISTENING http://127.0.0.1:" << port << "/ TOKEN=" << token << std::endl;

  std::thread([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  }).detach();
  if (watch_stdin) {
    std::thread([&server] {
      std::string ignored;
      while (std::getline(std::cin, ignored)) {
      }
      server.stop();
    }).detach();
  }
  const bool served = server.serve();
  stop_background_services(*app);
  // Background tasks may still hold the application; leave without unwinding them.
  std::cout.flush();
  std::_Exit(served ? 0 : 1);
}

}  // namespace

// --stdin: stop when standard input closes. For the feed tests' loopback web:
// --feed-connect-to HOST:PORT:CONNECT-HOST:CONNECT-PORT (repeatable) routes a name to a local
// server, --feed-trusted-ca FILE trusts only that authority, --feed-loopback-only refuses every
// other connection, --feed-public IP:PORT (repeatable) counts a loopback server as a host on
// the web.
int main(int argc, char** argv) {
  bool watch_stdin = false;
  HttpClientOptions feed_http;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--stdin") == 0) {
      watch_stdin = true;
    } else if (std::strcmp(argv[i], "--feed-connect-to") == 0 && has_value) {
      feed_http.connect_to.emplace_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--feed-public") == 0 && has_value) {
      feed_http.counted_as_public.emplace_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--feed-trusted-ca") == 0 && has_value) {
      feed_http.trusted_ca_pem = file_text(argv[++i]);
    } else if (std::strcmp(argv[i], "--feed-loopback-only") == 0) {
      feed_http.loopback_only = true;
      feed_http.proxy_from_environment = false;
    }
  }
  return run(watch_stdin, std::move(feed_http));
}
