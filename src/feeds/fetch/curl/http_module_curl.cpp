// The HTTP module: requests over libcurl, for the clients of the core (http_module.hpp).
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "feeds/fetch/http_module.hpp"
#include "feeds/fetch/private_address.hpp"
#include "support/ascii.hpp"

namespace doroze {
namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_loopback_ip(const std::string& ip) {
  in_addr v4{};
  if (::inet_pton(AF_INET, ip.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, ip.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A host as the rule on private addresses compares it: the name (comparable_host_name, IPv6 in
// brackets) and the port, the scheme's default one when the address names none.
struct HostAndPort {
  std::string host;
  long port = 0;
};

std::optional<HostAndPort> host_and_port(const char* url) {
  if (url == nullptr || *url == '\0') return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK)
    return std::nullopt;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return std::nullopt;
  HostAndPort out{comparable_host_name(host), 0};
  curl_free(host);
  if (curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    out.port = std::atol(port);
    curl_free(port);
  }
  return out;
}

bool is_default_port(long port) { return port == 80 || port == 443; }

// One host for the rule: the same name on the same port, the default ports of http and https
// counting as one.
bool same_host(const HostAndPort& a, const HostAndPort& b) {
  return a.host == b.host &&
         (a.port == b.port || (is_default_port(a.port) && is_default_port(b.port)));
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The addresses `name` resolves to on this machine, as text; none when it does not resolve.
std::vector<std::string> resolve_addresses(const std::string& name) {
  std::vector<std::string> addresses;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(without_brackets(name).c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
    char ip[INET6_ADDRSTRLEN] = {};
    const void* raw =
        at->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(at->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(at->ai_addr)->sin6_addr);
    if (::inet_ntop(at->ai_family, raw, ip, sizeof ip) != nullptr) addresses.emplace_back(ip);
  }
  ::freeaddrinfo(found);
  return addresses;
}

// The endpoints ("IP:PORT") of the proxies the environment names, which the client connects to
// in place of the hosts of its addresses.
std::vector<std::string> environment_proxies() {
  std::vector<std::string> endpoints;
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text = value;
    if (text.find("://") == std::string::npos) text = "http://" + text;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
      continue;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) continue;
    const std::string host_text = host;
    curl_free(host);
    std::string port_text = "1080";  // curl's own default for a proxy
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) {
      port_text = port;
      curl_free(port);
    }
    for (const std::string& ip : resolve_addresses(host_text))
      endpoints.push_back(fmt::format("{}:{}", ip, port_text));
  }
  return endpoints;
}

// The addresses of `hop` from the test entries of HttpClientOptions::resolve, "HOST:PORT:ADDRESS"
// with more addresses after commas; nullopt when no entry names it.
std::optional<std::vector<std::string>> listed_addresses(const std::vector<std::string>& entries,
                                                         const HostAndPort& hop) {
  for (const std::string& entry : entries) {
    const std::size_t host_end = entry.find(':');
    const std::size_t port_end =
        host_end == std::string::npos ? std::string::npos : entry.find(':', host_end + 1);
    if (port_end == std::string::npos) continue;
    if (comparable_host_name(entry.substr(0, host_end)) != hop.host ||
        std::atol(entry.c_str() + host_end + 1) != hop.port) {
      continue;
    }
    std::vector<std::string> addresses;
    std::size_t start = port_end + 1;
    while (start <= entry.size()) {
      const std::size_t comma = std::min(entry.find(',', start), entry.size());
      addresses.push_back(without_brackets(entry.substr(start, comma - start)));
      start = comma + 1;
    }
    return addresses;
  }
  return std::nullopt;
}

// The addresses of `name`, as resolve_addresses gives them, when the lookup ends within
// `timeout`; none otherwise. The lookup goes on by itself past the time (the system's has no
// limit of its own) and its answer is dropped.
std::vector<std::string> resolve_within(const std::string& name,
                                        std::chrono::milliseconds timeout) {
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    std::vector<std::string> addresses;
  };
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, name] {
      std::vector<std::string> found = resolve_addresses(name);
      std::lock_guard lock(lookup->mutex);
      lookup->addresses = std::move(found);
      lookup->done = true;
      lookup->done_signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {};
  }
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done_signal.wait_for(lock, timeout, [&] { return lookup->done; })) return {};
  return std::move(lookup->addresses);
}

// The fields of a "HOST:PORT:..." entry, split at the colons outside brackets.
std::vector<std::string> entry_fields(const std::string& entry) {
  std::vector<std::string> fields(1);
  bool in_brackets = false;
  for (char c : entry) {
    if (c == '[') in_brackets = true;
    if (c == ']') in_brackets = false;
    if (c == ':' && !in_brackets) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Where a connection to `hop` goes under the test entries of HttpClientOptions::connect_to,
// "HOST:PORT:CONNECT-HOST:CONNECT-PORT", as curl reads them: the first entry whose host (or
// none) and port (or none) fit, an empty target keeping the host's own.
HostAndPort connection_target(const std::vector<std::string>& entries, const HostAndPort& hop) {
  for (const std::string& entry : entries) {
    const std::vector<std::string> field = entry_fields(entry);
    if (field.size() != 4) continue;
    if (!field[0].empty() && comparable_host_name(field[0]) != hop.host) continue;
    if (!field[1].empty() && std::atol(field[1].c_str()) != hop.port) continue;
    return HostAndPort{field[2].empty() ? hop.host : comparable_host_name(field[2]),
                       field[3].empty() ? hop.port : std::atol(field[3].c_str())};
  }
  return hop;
}

// What one transfer collects. The header callback sees every response of the redirect chain;
// `answer_started` tells whether the last one is the final answer (not a redirect that curl
// goes on to follow), so that a later failure is a failure while reading it.
struct Transfer {
  std::size_t max_body = 0;
  bool over_cap = false;
  std::size_t refused_bytes = 0;  // of the piece that went past the cap
  bool answer_started = false;
  long status = 0;
  std::optional<std::string> content_type;
  std::optional<std::string> location;
  std::string body;
  // Stall watch (HttpLimits): the bytes of the exchange so far, headers and the bodies of the
  // chain, sampled now and then, so that what came within the last window is known.
  std::chrono::milliseconds stall_window{0};
  std::uint64_t stall_bytes = 0;
  std::uint64_t header_bytes = 0;
  std::uint64_t earlier_bodies = 0;  // of the responses of the chain before this one
  curl_off_t last_received = 0;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> samples;
  bool stalled = false;
  std::uint64_t stalled_with = 0;  // the bytes that came in the window that stalled
  // The caller's look at the answer before its body (BodyGate).
  const BodyGate* gate = nullptr;
  bool sniffing = false;      // the gate waits for the first bytes
  bool gate_stopped = false;  // the gate ended the transfer
  // Where the requests of the chain may go (the rule on private addresses, http_client.hpp).
  CURL* easy = nullptr;
  const HttpClientOptions* options = nullptr;
  std::optional<HostAndPort> trusted;
  TrustedHostSeen own_seen;
  TrustedHostSeen* seen = &own_seen;
  std::optional<std::vector<std::string>> proxies;  // read when first needed
  std::optional<HostAndPort> passed_proxy;          // the host last let through a proxy
  // The private address a connection was refused for, and the host it was for.
  std::optional<std::string> refused_address;
  std::string refused_host;
  bool rebound = false;  // the host the user gave had answered from a public address before
  // A name that could not be judged before it went to a proxy.
  std::optional<std::string> unjudged_host;
};

bool is_public_endpoint(const Transfer& t, const std::string& ip, long port) {
  const auto& listed = t.options->counted_as_public;
  return !is_private_address(ip) ||
         std::find(listed.begin(), listed.end(), fmt::format("{}:{}", ip, port)) != listed.end();
}

// The rule for the current request's host, `hop`, once its address is known: `address`, public
// or not. Only the host the user gave may be private, and not after it answered from a public
// address in the same operation.
bool host_allowed(Transfer& t, const std::optional<HostAndPort>& hop, bool trusted, bool is_public,
                  const std::string& address) {
  const auto refuse = [&] {
    t.refused_address = address;
    t.refused_host = hop ? hop->host : std::string();
    return false;
  };
  if (trusted) {
    const int now = is_public ? TrustedHostSeen::Public : TrustedHostSeen::Private;
    int before = TrustedHostSeen::Unknown;
    if (!t.seen->kind.compare_exchange_strong(before, now) && before == TrustedHostSeen::Public &&
        !is_public) {
      t.rebound = true;
      return refuse();
    }
    return true;
  }
  return is_public || refuse();
}

// Through a proxy the proxy resolves the name, so it is judged here, before the request goes
// out, as a direct connection would be: by its text (localhost, a private literal), then by
// every address it resolves to on this machine. A name this machine cannot resolve is the
// proxy's to find. Curl turns a name that is not ASCII into its international form only when it
// sends it, so such a name cannot be judged, and does not go.
bool proxied_host_allowed(Transfer& t, const std::optional<HostAndPort>& hop, bool trusted) {
  if (!hop || !is_ascii(hop->host)) {
    t.unjudged_host = hop ? hop->host : std::string("an unreadable address");
    return false;
  }
  if (t.passed_proxy && t.passed_proxy->host == hop->host && t.passed_proxy->port == hop->port)
    return true;  // judged already, when its connection was opened
  if (names_private_host(hop->host)) {
    // A literal is its own address; localhost names none.
    const std::string literal = without_brackets(hop->host);
    return host_allowed(t, hop, trusted, false,
                        is_address_literal(literal) ? literal : std::string());
  }
  std::optional<std::vector<std::string>> listed = listed_addresses(t.options->resolve, *hop);
  const std::vector<std::string> addresses =
      listed ? std::move(*listed) : resolve_addresses(hop->host);
  const auto is_private = [&](const std::string& ip) {
    return !is_public_endpoint(t, ip, hop->port);
  };
  const auto first_private = std::find_if(addresses.begin(), addresses.end(), is_private);
  if (!addresses.empty()) {
    const bool is_public = first_private == addresses.end();
    if (!host_allowed(t, hop, trusted, is_public, is_public ? addresses[0] : *first_private))
      return false;
  }
  t.passed_proxy = hop;
  return true;
}

// Whether the transfer's current request may go to `ip`:`port`: the address its host resolved
// to, or a proxy's, which is not judged itself.
bool endpoint_allowed(Transfer& t, const std::string& ip, long port) {
  if (t.options->loopback_only && !is_loopback_ip(ip)) return false;
  char* current = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
  const std::optional<HostAndPort> hop = host_and_port(current);
  const bool trusted = hop && t.trusted && same_host(*hop, *t.trusted);
  if (t.options->proxy_from_environment) {
    if (!t.proxies) t.proxies = environment_proxies();
    const std::string endpoint = fmt::format("{}:{}", ip, port);
    if (std::find(t.proxies->begin(), t.proxies->end(), endpoint) != t.proxies->end())
      return proxied_host_allowed(t, hop, trusted);
    // The proxy's name may have resolved for curl to an address this list lacks; with a proxy
    // in the environment the name is judged on every connection.
    if (!t.proxies->empty() && !proxied_host_allowed(t, hop, trusted)) return false;
  }
  return host_allowed(t, hop, trusted, is_public_endpoint(t, ip, port), ip);
}

// The rule for an address that is not fetched: its host's connection target resolved (a literal
// is its own address) and every address judged, with what the operation saw of the host the user
// gave left as it was.
UnfetchedAddress judge_unfetched(const HttpClientOptions& options, const HttpRequest& request) {
  const std::optional<HostAndPort> hop = host_and_port(request.href.c_str());
  if (!hop) return UnfetchedAddress::Refused;
  const HostAndPort target = connection_target(options.connect_to, *hop);
  const std::string literal = without_brackets(target.host);
  std::vector<std::string> addresses;
  if (is_address_literal(literal)) {
    addresses.push_back(literal);
  } else if (std::optional<std::vector<std::string>> listed =
                 listed_addresses(options.resolve, target)) {
    addresses = std::move(*listed);
  } else {
    addresses = resolve_within(literal, request.time_limit);
  }
  if (addresses.empty()) return UnfetchedAddress::Unresolved;
  Transfer t;
  t.options = &options;
  t.trusted = host_and_port(request.trusted_address.c_str());
  const bool trusted = t.trusted && same_host(*hop, *t.trusted);
  for (const std::string& ip : addresses) {
    t.own_seen.kind = request.trusted_seen != nullptr ? request.trusted_seen->kind.load()
                                                      : int{TrustedHostSeen::Unknown};
    if (!host_allowed(t, hop, trusted, is_public_endpoint(t, ip, target.port), ip))
      return UnfetchedAddress::Refused;
  }
  return UnfetchedAddress::Allowed;
}

curl_socket_t open_checked_socket(void* user, curlsocktype /*purpose*/, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  char ip[INET6_ADDRSTRLEN] = {};
  long port = 0;
  if (address->family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
    ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
    port = ntohs(in->sin_port);
  } else if (address->family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
    port = ntohs(in6->sin6_port);
  } else {
    return CURL_SOCKET_BAD;
  }
  if (!endpoint_allowed(*t, ip, port)) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Asks the gate; true when the transfer goes on.
bool gate_lets_through(Transfer& t, bool at_headers) {
  using Decision = BodyGate::Decision;
  const std::optional<std::string_view> type =
      t.content_type ? std::optional<std::string_view>(*t.content_type) : std::nullopt;
  const Decision decision = t.gate->decide(type, t.body, at_headers);
  t.sniffing = decision == Decision::Sniff;
  t.gate_stopped = decision == Decision::Stop;
  return !t.gate_stopped;
}

// Called before each request of the chain is sent, on a new connection or a reused one (which
// may have been opened for another host's request), with the address it is connected to.
int on_connected(void* user, char* primary_ip, char* /*local_ip*/, int primary_port,
                 int /*local_port*/) {
  auto* t = static_cast<Transfer*>(user);
  const std::string ip = primary_ip != nullptr ? primary_ip : "";
  return endpoint_allowed(*t, ip, primary_port) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  // curl counts each response of a redirect chain from zero.
  if (dlnow < t->last_received) t->earlier_bodies += static_cast<std::uint64_t>(t->last_received);
  t->last_received = dlnow;
  const std::uint64_t total =
      t->header_bytes + t->earlier_bodies + static_cast<std::uint64_t>(dlnow);
  // The window is measured from the latest sample at or before its start.
  const auto window_start = now - t->stall_window;
  while (t->samples.size() > 1 && t->samples[1].first <= window_start) t->samples.pop_front();
  const auto [since, then] = t->samples.front();
  if (since <= window_start && total - then < t->stall_bytes) {
    t->stalled = true;
    t->stalled_with = total - then;
    return 1;  // aborts the transfer
  }
  // A few dozen samples per window keep its measure close, however often curl calls.
  if (now - t->samples.back().first >= t->stall_window / 32) t->samples.emplace_back(now, total);
  return 0;
}

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool header_name_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((line[i] | 0x20) != name[i]) return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  t->header_bytes += line.size();
  if (line.starts_with("HTTP/")) {
    // A new response of the chain begins.
    const std::size_t space = line.find(' ');
    t->status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
    t->content_type.reset();
    t->location.reset();
    t->answer_started = false;
  } else if (trim(line).empty()) {
    const bool interim = t->status >= 100 && t->status < 200;
    const bool redirect = is_followed_redirect(t->status) && t->location.has_value();
    t->answer_started = !interim && !redirect;
    if (t->answer_started && t->gate != nullptr && !gate_lets_through(*t, true)) return 0;
  } else if (header_name_is(line, "content-type")) {
    if (!t->content_type) t->content_type = std::string(trim(line.substr(13)));
  } else if (header_name_is(line, "location")) {
    t->location = std::string(trim(line.substr(9)));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > t->max_body - t->body.size()) {
    t->over_cap = true;
    t->refused_bytes = n;  // arrived all the same
    return 0;              // aborts the transfer
  }
  t->body.append(data, n);
  if (t->sniffing && t->body.size() >= t->gate->sniff_bytes && !gate_lets_through(*t, false)) {
    return 0;  // ends the transfer; what arrived is answered
  }
  return n;
}

std::string lower_first(std::string text) {
  if (!text.empty() && is_ascii_upper(text[0]) && (text.size() < 2 || !is_ascii_upper(text[1]))) {
    text[0] = ascii_lower(text[0]);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// Caches shared by every request of one client, guarded by one lock per kind of data, and the
// client's idle transfer handles. A handle is reused, not made anew for each request, because
// it keeps the certificate store that curl built from the trusted authorities (the cache of
// CURLOPT_CA_CACHE_TIMEOUT lives with it): the bundle is read once per handle, and requests
// made one after another use one handle.
struct HttpSession {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  std::mutex idle_lock;
  std::vector<CURL*> idle;

  CURL* take() {
    {
      std::lock_guard lock(idle_lock);
      if (!idle.empty()) {
        CURL* easy = idle.back();
        idle.pop_back();
        return easy;
      }
    }
    return curl_easy_init();
  }
  void give_back(CURL* easy) {
    curl_easy_reset(easy);
    std::lock_guard lock(idle_lock);
    idle.push_back(easy);
  }

  HttpSession() {
    handle = curl_share_init();
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &HttpSession::lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &HttpSession::unlock);
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  ~HttpSession() {
    for (CURL* easy : idle) curl_easy_cleanup(easy);
    curl_share_cleanup(handle);
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<HttpSession*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<HttpSession*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }
};

namespace {

HttpSession* open_session() {
  global_init_once();
  return new HttpSession();
}

void close_session(HttpSession* session) { delete session; }

// A transfer handle of the session, handed back for reuse when the request is done.
class Lease {
 public:
  explicit Lease(HttpSession& session) : session_(session), easy_(session.take()) {}
  ~Lease() {
    if (easy_ != nullptr) session_.give_back(easy_);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  CURL* get() const { return easy_; }

 private:
  HttpSession& session_;
  CURL* easy_;
};

using StringList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// `entries` as curl's list (empty when there are none); nullopt when out of memory.
std::optional<StringList> string_list(const std::vector<std::string>& entries) {
  StringList list(nullptr, curl_slist_free_all);
  for (const std::string& entry : entries) {
    curl_slist* grown = curl_slist_append(list.get(), entry.c_str());
    if (grown == nullptr) return std::nullopt;
    static_cast<void>(list.release());
    list.reset(grown);
  }
  return list;
}

// How long curl keeps the certificate store it read: a day, so a long-running program still
// sees an updated bundle.
constexpr long kCaCacheSeconds = 24 * 60 * 60;

HttpResult get(HttpSession& session, const HttpClientOptions& options, const HttpRequest& request) {
  const std::string& href = request.href;
  const BodyGate* gate = request.gate;
  Lease easy(session);
  if (easy.get() == nullptr)
    return HttpError{HttpError::Fetch, "the HTTP client could not be created"};
  const std::optional<StringList> connect_to = string_list(options.connect_to);
  const std::optional<StringList> resolve = string_list(options.resolve);
  if (!connect_to || !resolve) return HttpError{HttpError::Fetch, "out of memory"};

  const HttpLimits& limits = options.limits;
  Transfer t;
  t.max_body = request.max_body_bytes;
  t.gate = gate;
  t.easy = easy.get();
  t.options = &options;
  t.trusted = host_and_port(request.trusted_address.c_str());
  if (request.trusted_seen != nullptr) t.seen = request.trusted_seen;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string user_agent(BROWSER_USER_AGENT);
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, href.c_str());
  curl_easy_setopt(c, CURLOPT_SHARE, session.handle);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // every coding curl can decode
  // The whole exchange, redirects and a body that keeps coming included, ends by its ceiling.
  const std::chrono::milliseconds time_limit =
      request.time_limit.count() > 0 ? request.time_limit : limits.total_timeout;
  const std::chrono::milliseconds connect_limit = std::min(limits.connect_timeout, time_limit);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
  t.stall_window = limits.stall_timeout;
  t.stall_bytes = limits.stall_bytes;
  t.samples.emplace_back(std::chrono::steady_clock::now(), 0);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // An answer announced larger than the cap is refused at once; with a gate it must first be
  // looked at (a long episode becomes a link), and the body's own cap still holds.
  if (gate == nullptr) {
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_body));
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  if (*connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to->get());
  if (*resolve) curl_easy_setopt(c, CURLOPT_RESOLVE, resolve->get());
  // The store is cached only when it comes from one bundle file alone (no folder of
  // certificates beside it, no blob): the system's bundle holds what its folder holds.
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, kCaCacheSeconds);
  if (!options.trusted_ca_file.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, options.trusted_ca_file.c_str());
  } else if (!options.trusted_ca_pem.empty()) {
    curl_blob blob{const_cast<char*>(options.trusted_ca_pem.data()), options.trusted_ca_pem.size(),
                   CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (!options.proxy_from_environment) curl_easy_setopt(c, CURLOPT_PROXY, "");

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.gate_stopped)) {
    HttpResponse response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    response.url = effective != nullptr ? effective : href;
    response.content_type = std::move(t.content_type);
    response.body = std::move(t.body);
    response.complete = rc == CURLE_OK;
    return response;
  }

  // Words of our own for the limits we set; curl's own text for everything else.
  std::string description;
  bool timed_out = false;
  if (t.refused_address && t.rebound) {
    description = fmt::format(
        "refused the private address {} of {}, which answered from a public address before",
        *t.refused_address, t.refused_host);
  } else if (t.refused_address) {
    // A literal host is its own address, and localhost names none.
    std::string what = *t.refused_address + " of " + t.refused_host;
    if (t.refused_address->empty()) what = "of " + t.refused_host;
    if (*t.refused_address == without_brackets(t.refused_host)) what = *t.refused_address;
    description = fmt::format(
        "refused the private address {} (only the host of the address given may be private)", what);
  } else if (t.unjudged_host) {
    description = fmt::format(
        "refused {} through the proxy: a name that is not in its ASCII form cannot be checked",
        *t.unjudged_host);
  } else if (t.over_cap || rc == CURLE_FILESIZE_EXCEEDED) {
    description = fmt::format("the answer is larger than {} bytes", t.max_body);
  } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
    description = fmt::format("too many redirects (more than {})", limits.max_redirects);
  } else if (rc == CURLE_UNSUPPORTED_PROTOCOL && t.location) {
    description =
        fmt::format("refused redirect to \"{}\" (only http and https are fetched)", *t.location);
  } else if (t.stalled && t.stalled_with == 0) {
    description = fmt::format("the server sent nothing for {} ms", limits.stall_timeout.count());
  } else if (t.stalled) {
    description = fmt::format("the server sent {} bytes in {} ms, fewer than {}", t.stalled_with,
                              limits.stall_timeout.count(), limits.stall_bytes);
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    const std::string_view curl_text(error_buffer);
    if (curl_text.find("onnect") != std::string_view::npos) {
      description = fmt::format("no connection within {} ms", connect_limit.count());
      timed_out = connect_limit == time_limit;
    } else {
      description = fmt::format("no complete answer within {} ms", time_limit.count());
      timed_out = true;
    }
  } else {
    description = lower_first(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc));
  }
  description += fmt::format(" ({})", href);
  // A body announced larger than the cap counts as an answer that could not be read.
  const bool answered = t.answer_started || rc == CURLE_FILESIZE_EXCEEDED;
  const bool refused =
      t.refused_address.has_value() || (rc == CURLE_UNSUPPORTED_PROTOCOL && t.location);
  return HttpError{answered ? HttpError::Read : HttpError::Fetch,
                   std::move(description),
                   t.over_cap || rc == CURLE_FILESIZE_EXCEEDED,
                   t.body.size() + t.refused_bytes,
                   refused,
                   timed_out};
}

// The updater's GET: what arrives up to its limit, with curl's own words for a failure.
struct Sink {
  std::string* body;
  std::size_t limit;
  bool overflow = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body->size() + n > sink->limit) {
    sink->overflow = true;
    return 0;
  }
  sink->body->append(data, n);
  return n;
}

bool is_https(std::string_view url) { return starts_with_ignoring_ascii_case(url, "https://"); }

// A header of one answer `c` received (`request` 0 the first, -1 the last), as sent.
std::optional<std::string> answer_header(CURL* c, const char* name, int request = -1) {
  curl_header* header = nullptr;
  if (c == nullptr || curl_easy_header(c, name, 0, CURLH_HEADER, request, &header) != CURLHE_OK) {
    return std::nullopt;
  }
  return std::string(header->value);
}

// Where the redirect that was refused pointed: a refused redirect counts as a request of its own,
// with no answer, so it is the Location of the latest answer that sent one.
std::optional<std::string> refused_location(CURL* c) {
  if (c == nullptr) return std::nullopt;
  long redirects = 0;
  curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
  for (long request = redirects + 1; request >= 0; --request) {
    if (auto location = answer_header(c, "Location", static_cast<int>(request))) return location;
  }
  return std::nullopt;
}

// The updater's words for an address it does not fetch: the one given, or where it redirected.
std::string refused_over_http(const std::string& url, CURL* c) {
  const std::optional<std::string> redirect = refused_location(c);
  if (!is_https(url) || !redirect) {
    return fmt::format("refused {}: updates are fetched over https only", url);
  }
  return fmt::format("refused the redirect of {} to {}: updates are fetched over https only", url,
                     *redirect);
}

Result<PlainAnswer> plain_get(const PlainGet& request) {
  global_init_once();
  const std::string& url = request.url;
  const std::size_t limit = request.limit;
  if (!is_https(url)) return fail(refused_over_http(url, nullptr));
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("failed to create the HTTP client");
  PlainAnswer answer;
  Sink sink{&answer.body, limit};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, request.accept_header.c_str()), curl_slist_free_all);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // An answer announced larger than the cap is refused at its headers, before any of its body.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "doroze-updater");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (!request.trusted_ca_pem.empty()) {
    curl_blob blob{const_cast<char*>(request.trusted_ca_pem.data()), request.trusted_ca_pem.size(),
                   CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  const CURLcode rc = curl_easy_perform(c);
  if (const auto announced = answer_header(c, "Content-Length");
      rc == CURLE_FILESIZE_EXCEEDED && announced) {
    return fail(
        fmt::format("the answer of {} announces {} bytes, more than {}", url, *announced, limit));
  }
  if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED)
    return fail(fmt::format("the answer of {} is larger than {} bytes", url, limit));
  if (rc == CURLE_UNSUPPORTED_PROTOCOL) return fail(refused_over_http(url, c));
  if (rc != CURLE_OK)
    return fail(fmt::format("request to {} failed: {}", url, curl_easy_strerror(rc)));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

constexpr HttpModule kModule{kHttpModuleAbi, open_session,   close_session, get,
                             plain_get,      judge_unfetched};

}  // namespace
}  // namespace doroze

extern "C" __attribute__((visibility("default"))) const doroze::HttpModule* doroze_http_module() {
  return &doroze::kModule;
}
