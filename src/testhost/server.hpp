#pragma once
// The test host's HTTP front on 127.0.0.1: the embedded front end, the page's calls, its event
// stream, local image files and the control API of the doubles, all behind one token.

#include <httplib.h>

#include <memory>
#include <string>

#include "app/assets/embedded_assets.hpp"
#include "app/ipc/call_router.hpp"
#include "app/ipc/page_calls.hpp"
#include "feeds/manager.hpp"
#include "testhost/doubles.hpp"
#include "testhost/event_stream.hpp"

namespace doroze::testhost {

struct HostParts {
  std::shared_ptr<const CallRouter> router;
  std::shared_ptr<EventStreams> events;
  std::shared_ptr<Script> script;
  std::shared_ptr<NativeWindow> window;
  EmbeddedAssetStore assets;
  std::string token;
  // The feed manager whose event sink /__test/feed-events drives.
  std::shared_ptr<FeedManager> feeds;
};

class HostServer {
 public:
  explicit HostServer(HostParts parts);

  // Binds an ephemeral loopback port; 0 on failure.
  int bind();
  // Serves until stop().
  bool serve();
  void stop();

 private:
  bool authorised(const httplib::Request& request) const;
  bool from_own_origin(const httplib::Request& request) const;
  void install_routes();

  HostParts parts_;
  PageCalls calls_;
  httplib::Server server_;
  int port_ = 0;
};

// Random text for the token (hex of 32 random bytes).
std::string random_token();

}  // namespace doroze::testhost
