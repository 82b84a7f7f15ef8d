#pragma once
// A loopback web for feed tests: an HTTP server and an HTTPS server (certificate made at start)
// on 127.0.0.1, serving per-path answers with a status, a content type and charset, a delay,
// or a body that hangs, stalls or never ends. `client_options()` routes every public name on
// ports 80 and 443 (and any extra port asked for) to these servers without a name lookup, and
// refuses every other connection, so no test reaches a real host.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "feeds/fetch/http_client.hpp"

namespace doroze::testing {

struct FixtureReply {
  enum class Body {
    Whole,    // `body`, with its length
    Hang,     // headers never sent; the request waits until the server stops
    Stall,    // headers and `body` sent, then silence with the connection open
    Endless,  // `body` repeated without end, chunked
    Huge,     // announces `declared_length` bytes and sends zeros
  };
  int status = 200;
  std::string content_type = "application/rss+xml";
  std::string charset;  // appended as "; charset=..." when set
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  Body mode = Body::Whole;
  std::uint64_t declared_length = 0;
};

// One request as the server saw it.
struct SeenRequest {
  std::string host;  // the Host header, as sent
  std::string path;  // the path, percent-decoded, without the query
  std::string method;
  std::multimap<std::string, std::string> headers;
  std::string target;  // path and query exactly as the request line sent them
};

class FixtureWeb {
 public:
  // The certificate names every host the tests use and `extra_tls_names` too; `extra_http_ports`
  // are more ports served by the HTTP server (as if the site listened there too).
  explicit FixtureWeb(std::vector<std::uint16_t> extra_http_ports = {},
                      std::vector<std::string> extra_tls_names = {});
  ~FixtureWeb();
  FixtureWeb(const FixtureWeb&) = delete;
  FixtureWeb& operator=(const FixtureWeb&) = delete;

  // Serves `reply` for `path` on any host, both servers: the request's exact target (path and
  // query as sent, "/img/a.jpg?w=1&h=2") when an answer is served for it, else its decoded path.
  void serve(const std::string& path, FixtureReply reply);
  void serve(const std::string& path, std::string content_type, std::string body, int status = 200);
  // Serves `reply` for every request that no other answer is served for (instead of a 404).
  void serve_default(FixtureReply reply);
  void redirect(const std::string& path, const std::string& location, int status = 302);
  // The hostile answers: no headers ever; `body` then silence; `body` repeated without end;
  // `length` bytes announced.
  void serve_hang(const std::string& path);
  void serve_stall(const std::string& path, std::string body, std::string content_type = "");
  void serve_endless(const std::string& path, std::string body);
  void serve_huge(const std::string& path, std::uint64_t length);

  // Holds every answer back by `latency` more, as a network between client and server would
  // (on top of an answer's own delay).
  void set_latency(std::chrono::milliseconds latency);

  // Client options that reach this web; `limits` as the test wants them.
  HttpClientOptions client_options(HttpLimits limits = {}) const;

  std::vector<SeenRequest> requests() const;
  std::vector<std::string> paths() const;    // requested paths in order
  std::vector<std::string> targets() const;  // requested targets (as sent) in order
  void forget_requests();

  std::uint16_t http_port() const;
  std::uint16_t https_port() const;

  // The host names the certificate is made for.
  static const std::vector<std::string>& tls_host_names();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace doroze::testing
