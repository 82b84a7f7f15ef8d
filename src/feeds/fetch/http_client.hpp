#pragma once
// The one HTTP client of the feed subsystem (libcurl). Every request is a GET whose only header
// of our own is the desktop browser's User-Agent. Only http and https are fetched, on every
// redirect too; a request that began at a public address is never redirected to a private one
// (loopback, link-local, private ranges: private_address.hpp), while an address that is itself
// private, as the user gave it, is fetched; at most 10 redirects are followed; connecting, silence
// and the whole exchange have time limits and the decoded body a size cap, all settable so that
// tests can use small ones. One client serves several threads at once; they share its connection,
// DNS and TLS session caches.
//
// A failure says whether an answer had begun (a read failure) or never came (a fetch failure),
// since callers word the two differently.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "feeds/limits/reading_limits.hpp"

namespace doroze {

// The User-Agent text of every request of the feed subsystem.
inline constexpr std::string_view BROWSER_USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{15'000};
  // Longest time without a byte of the body arriving (checked about once a second).
  std::chrono::milliseconds stall_timeout{30'000};
  std::chrono::milliseconds total_timeout{120'000};
  // Cap on the body after content decoding (gzip, br, ...).
  std::size_t max_body_bytes = 64u << 20;
  long max_redirects = 10;
};

struct HttpClientOptions {
  HttpLimits limits;
  // What the readers of this client's answers may build from them
  // (feeds/limits/reading_limits.hpp).
  ReadingLimits reading;
  // For tests: connection targets in curl's "HOST:PORT:CONNECT-HOST:CONNECT-PORT" form, so that
  // public names reach loopback servers without any name lookup.
  std::vector<std::string> connect_to;
  // For tests: refuse every connection that is not to a loopback address.
  bool loopback_only = false;
  // For tests: the endpoints ("IP:PORT") that count as public addresses, so that loopback
  // servers can stand for hosts on the web (a redirect from a public address to a private one
  // is refused).
  std::vector<std::string> counted_as_public;
  // For tests: the only certificate authorities trusted (PEM); empty means the system's.
  std::string trusted_ca_pem;
  // Whether the proxy variables of the environment apply (http_proxy, no_proxy, ...).
  bool proxy_from_environment = true;
};

struct HttpResponse {
  long status = 0;
  std::string url;                          // the address that answered, after redirects
  std::optional<std::string> content_type;  // the first Content-Type header, as sent
  std::string body;                         // content-decoded bytes
  bool complete = true;  // false when a BodyGate stopped the body after its first bytes
};

// Lets a caller look at an answer before its body is downloaded: once with the final answer's
// headers (`first_bytes` empty), and, when that asks to sniff, again with the body's first
// `sniff_bytes` (or the whole body, when it is shorter). Stopping ends the transfer there and
// answers what arrived, with `complete` false.
struct BodyGate {
  enum class Decision { Read, Sniff, Stop };
  std::size_t sniff_bytes = 1024;
  std::function<Decision(std::optional<std::string_view> content_type, std::string_view first_bytes,
                         bool at_headers)>
      decide;
};

struct HttpError {
  enum Kind { Fetch, Read };
  Kind kind = Fetch;
  std::string description;
};

using HttpResult = std::variant<HttpResponse, HttpError>;

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET `url` (an absolute http or https address, WHATWG syntax) and read the whole body, or,
  // with a gate, as much of it as the gate lets through.
  HttpResult get(std::string_view url, const BodyGate* gate = nullptr) const;

  const HttpClientOptions& options() const { return options_; }

 private:
  struct Shared;
  HttpClientOptions options_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace doroze
