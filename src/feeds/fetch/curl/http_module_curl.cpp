// The HTTP module: requests over libcurl, for the clients of the core (http_module.hpp).
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <memory>
#include <mutex>

#include "feeds/fetch/http_module.hpp"
#include "feeds/fetch/private_address.hpp"
#include "support/ascii.hpp"

namespace doroze {
namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_loopback(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

curl_socket_t open_loopback_socket(void* /*client*/, curlsocktype /*purpose*/,
                                   curl_sockaddr* address) {
  if (!is_loopback(&address->addr)) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// What one transfer collects. The header callback sees every response of the redirect chain;
// `answer_started` tells whether the last one is the final answer (not a redirect that curl
// goes on to follow), so that a later failure is a failure while reading it.
struct Transfer {
  std::size_t max_body = 0;
  bool over_cap = false;
  bool answer_started = false;
  long status = 0;
  std::optional<std::string> content_type;
  std::optional<std::string> location;
  std::string body;
  // Stall watch: the last time a body byte arrived.
  std::chrono::milliseconds stall_limit{0};
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  curl_off_t last_received = 0;
  bool stalled = false;
  // The caller's look at the answer before its body (BodyGate).
  const BodyGate* gate = nullptr;
  bool sniffing = false;      // the gate waits for the first bytes
  bool gate_stopped = false;  // the gate ended the transfer
  // Where the requests of the chain went: whether the first was to a public address, and the
  // private address a later one was refused for.
  const std::vector<std::string>* counted_as_public = nullptr;
  std::optional<bool> began_public;
  std::optional<std::string> refused_address;
};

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

// Called before each request of the chain is sent, on a new connection or a reused one, with
// the address it is connected to: a chain that began at a public address stays public.
int on_connected(void* user, char* primary_ip, char* /*local_ip*/, int primary_port,
                 int /*local_port*/) {
  auto* t = static_cast<Transfer*>(user);
  const std::string ip = primary_ip != nullptr ? primary_ip : "";
  const std::string endpoint = fmt::format("{}:{}", ip, primary_port);
  bool is_public = !is_private_address(ip);
  for (const std::string& listed : *t->counted_as_public)
    is_public = is_public || listed == endpoint;
  if (!t->began_public) {
    t->began_public = is_public;
  } else if (*t->began_public && !is_public) {
    t->refused_address = ip;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (dlnow != t->last_received) {
    t->last_received = dlnow;
    t->last_progress = now;
  } else if (now - t->last_progress > t->stall_limit) {
    t->stalled = true;
    return 1;  // aborts the transfer
  }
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
  if (t->body.size() + n > t->max_body) {
    t->over_cap = true;
    return 0;  // aborts the transfer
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

// Caches shared by every request of one client, guarded by one lock per kind of data.
struct HttpSession {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  HttpSession() {
    handle = curl_share_init();
    curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, &HttpSession::lock);
    curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, &HttpSession::unlock);
    curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  ~HttpSession() { curl_share_cleanup(handle); }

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

HttpResult get(HttpSession& session, const HttpClientOptions& options, const std::string& href,
               const BodyGate* gate) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return HttpError{HttpError::Fetch, "the HTTP client could not be created"};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to(nullptr,
                                                                         curl_slist_free_all);
  for (const std::string& entry : options.connect_to) {
    curl_slist* grown = curl_slist_append(connect_to.get(), entry.c_str());
    if (grown == nullptr) return HttpError{HttpError::Fetch, "out of memory"};
    connect_to.release();
    connect_to.reset(grown);
  }

  const HttpLimits& limits = options.limits;
  Transfer t;
  t.max_body = limits.max_body_bytes;
  t.gate = gate;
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
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
  t.stall_limit = limits.stall_timeout;
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  // An answer announced larger than the cap is refused at once; with a gate it must first be
  // looked at (a long episode becomes a link), and the body's own cap still holds.
  if (gate == nullptr) {
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  t.counted_as_public = &options.counted_as_public;
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());
  if (options.loopback_only) {
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_loopback_socket);
  }
  if (!options.trusted_ca_pem.empty()) {
    curl_blob blob{const_cast<char*>(options.trusted_ca_pem.data()), options.trusted_ca_pem.size(),
                   CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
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
  if (t.refused_address) {
    description = fmt::format("refused a redirect from a public address to the private address {}",
                              *t.refused_address);
  } else if (t.over_cap || rc == CURLE_FILESIZE_EXCEEDED) {
    description = fmt::format("the answer is larger than {} bytes", limits.max_body_bytes);
  } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
    description = fmt::format("too many redirects (more than {})", limits.max_redirects);
  } else if (rc == CURLE_UNSUPPORTED_PROTOCOL && t.location) {
    description =
        fmt::format("refused redirect to \"{}\" (only http and https are fetched)", *t.location);
  } else if (t.stalled) {
    description = fmt::format("the server sent nothing for {} ms", limits.stall_timeout.count());
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    const std::string_view curl_text(error_buffer);
    if (curl_text.find("onnect") != std::string_view::npos) {
      description = fmt::format("no connection within {} ms", limits.connect_timeout.count());
    } else {
      description = fmt::format("no complete answer within {} ms", limits.total_timeout.count());
    }
  } else {
    description = lower_first(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(rc));
  }
  description += fmt::format(" ({})", href);
  // A body announced larger than the cap counts as an answer that could not be read.
  const bool answered = t.answer_started || rc == CURLE_FILESIZE_EXCEEDED;
  return HttpError{answered ? HttpError::Read : HttpError::Fetch, std::move(description)};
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

Result<PlainAnswer> plain_get(const PlainGet& request) {
  global_init_once();
  const std::string& url = request.url;
  const std::size_t limit = request.limit;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("failed to create the HTTP client");
  PlainAnswer answer;
  Sink sink{&answer.body, limit};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, request.accept_header.c_str()), curl_slist_free_all);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "doroze-updater");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = curl_easy_perform(c);
  if (sink.overflow)
    return fail(fmt::format("the answer of {} is larger than {} bytes", url, limit));
  if (rc != CURLE_OK)
    return fail(fmt::format("request to {} failed: {}", url, curl_easy_strerror(rc)));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

constexpr HttpModule kModule{kHttpModuleAbi, open_session, close_session, get, plain_get};

}  // namespace
}  // namespace doroze

extern "C" __attribute__((visibility("default"))) const doroze::HttpModule* doroze_http_module() {
  return &doroze::kModule;
}
