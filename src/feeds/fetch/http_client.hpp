#pragma once
// The one HTTP client of the feed subsystem (libcurl). Every request is a GET whose only header
// of our own is the desktop browser's User-Agent. Only http and https are fetched, on every
// redirect too; at most 10 redirects are followed; connecting, silence and the whole exchange
// have time limits and the decoded body a size cap, all settable so that tests can use small
// ones. One client serves several threads at once; they share its connection, DNS and TLS
// session caches, and the certificate authorities are read once, not for every connection.
//
// Private addresses (loopback, link-local, private and unique-local ranges: private_address.hpp)
// are reached only on the host of the address the user gave: a feed, a page or a redirect that
// names another host which resolves to one is refused when the connection is about to be made,
// on the address it resolved to (so a name cannot turn private between a check and the
// connection). "Host" means the name and the port: a feed the user reads from
// http://127.0.0.1:8080 may not send the program to the service on 127.0.0.1:7101; the default
// ports of http and https count as one, so http://intranet and https://intranet are one host.
// A host the user gave that answered from a public address is not let into the private network
// later in the same operation either.
// Names are compared and judged with their letters in lower case and without a trailing dot.
// Through a proxy of the environment, which resolves names itself, every request's name is
// resolved on this machine and judged the same way before the request goes to the proxy (the
// proxy's own address is not judged).
//
// A failure says whether an answer had begun (a read failure) or never came (a fetch failure),
// since callers word the two differently.

#include <chrono>
#include <cstddef>
#include <cstdint>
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
  // Time is measured by progress: an exchange stalls when fewer than `stall_bytes` (headers and
  // body together, redirects included) arrive within any window of `stall_timeout`, from its
  // first byte sent on (checked about once a second). So no headers, a byte dripped now and
  // then, or a chain of slow redirects end it within the window, while a whole answer still
  // arriving at a slow real link's pace (64 KB/s) goes on for as long as it takes.
  std::chrono::milliseconds stall_timeout{20'000};
  std::uint64_t stall_bytes = 20 * 1024;  // under 1 KiB/s
  // Longest time of any one exchange, a last guard only; each request has a ceiling of its own
  // by what it fetches (TimeLimits, feeds/limits/reading_limits.hpp).
  std::chrono::milliseconds total_timeout{600'000};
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
  // For tests: names and the addresses they resolve to, in curl's "HOST:PORT:ADDRESS" form, in
  // place of a name lookup; through a proxy, the check of a name reads them too.
  std::vector<std::string> resolve;
  // For tests: refuse every connection that is not to a loopback address.
  bool loopback_only = false;
  // For tests: the endpoints ("IP:PORT") that count as public addresses, so that loopback
  // servers can stand for hosts on the web (a redirect from a public address to a private one
  // is refused).
  std::vector<std::string> counted_as_public;
  // For tests: the only certificate authorities trusted (PEM); empty means the system's.
  std::string trusted_ca_pem;
  // For tests: the only certificate authorities trusted, as a PEM file read once as the system's
  // bundle is (trusted_ca_pem is parsed again for every connection); empty means the system's.
  std::string trusted_ca_file;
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
  bool too_large = false;  // the body went past its cap
  // Of the body, before it failed: past a cap, the piece that went past it too.
  std::uint64_t received_bytes = 0;
  // Refused for safety: an address that is not http or https (on a redirect too), or a private
  // address of a host other than the one the user gave. Callers drop such an address from what
  // they keep, not only its answer.
  bool refused = false;
  bool out_of_time = false;  // no complete answer came within the request's time
};

using HttpResult = std::variant<HttpResponse, HttpError>;

// What one operation (a subscription, a refresh, a saved page) fetches under: the address the
// user gave, and the bytes its answers may bring altogether.
struct OperationState;

struct HttpSession;

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  // Copies share the caches and the operation (if any) of the original.
  HttpClient(const HttpClient&);
  HttpClient& operator=(const HttpClient&) = delete;

  // This client for one operation that the user began at `user_address`: only its host may be
  // private, every answer of the operation counts against one budget of downloaded bytes
  // (ReadingLimits::operation), and its requests end within the operation's time
  // (TimeLimits::operation) from now. An empty address lets no private host in.
  HttpClient for_operation(std::string_view user_address) const;

  // This client (sharing its caches and operation) with every request ending by `end` at the
  // latest, and by the end it had when that is earlier: a request under way then is cut there,
  // one begun after it is refused at once. `budget` is the time the end was set by, for the
  // words of the failure.
  HttpClient until(std::chrono::steady_clock::time_point end,
                   std::chrono::milliseconds budget) const;

  // GET `url` (an absolute http or https address, WHATWG syntax) and read the whole body, or,
  // with a gate, as much of it as the gate lets through; `max_bytes`, when not 0, caps this body
  // below the client's cap. The exchange may take the time of its `kind` (TimeLimits), within
  // the client's whole-exchange limit and the time left before the client's end. Outside an
  // operation `url` counts as the address the user gave.
  HttpResult get(std::string_view url, const BodyGate* gate = nullptr, std::size_t max_bytes = 0,
                 FetchKind kind = FetchKind::Page) const;

  // Whether a GET of `url` is refused by its text alone, before any name is looked up: an
  // address that is not http or https, or whose host says by itself that it is private (an
  // address literal in a private range, localhost) and is not the host the user gave. A name
  // that only resolves to a private address is refused when the connection is made.
  bool refuses_address(std::string_view url) const;

  // Whether `url`, an address the caller keeps for the window to fetch in place of fetching it,
  // leads where a fetch of it may not go: refused by its text, or a name that resolves, within
  // `timeout`, to a private address while it is not the host the user gave (every address the
  // name gives is judged, by the rule of a connection). A name that gives no address in that
  // time is not refused: the window cannot reach it by that name either.
  bool refuses_kept_address(std::string_view url, std::chrono::milliseconds timeout) const;

  const HttpClientOptions& options() const { return *options_; }

  // Bytes the answers of this client's operation brought so far (0 outside an operation).
  std::uint64_t operation_bytes() const;

 private:
  struct Shared;
  // When the requests must end, and the budget that end was set by.
  struct End {
    std::chrono::steady_clock::time_point at;
    std::chrono::milliseconds budget;
  };

  // The module's session, opened once for the client; null when the module cannot be opened
  // (Shared::failure says why).
  HttpSession* session() const;

  std::shared_ptr<const HttpClientOptions> options_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<OperationState> operation_;
  std::optional<End> end_;
};

}  // namespace doroze
