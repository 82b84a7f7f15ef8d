/*
 * Sends GET requests for http and https addresses through an HTTP module and puts limits of bytes,
 * time and private hosts around them. Copies of a client share its options, the module's session
 * and, within an operation, one count of bytes and one trusted address. Narrowing a client returns
 * a changed copy and leaves the original as it was. A request is checked, opens the session if
 * none is open yet, gets the tightest limits that apply, and runs in the module; afterwards its
 * bytes are booked and errors caused by the client's own budgets are reworded.
 */
#include "feeds/fetch/http_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "feeds/fetch/http_module.hpp"
#include "feeds/fetch/private_address.hpp"
#include "feeds/url/url.hpp"
#include "support/program_modules.hpp"

namespace doroze {

// The lookup runs once per process and its result is kept, a failure included, so later calls
// return the same error without another try.
Result<const HttpModule*> http_module() {
  static const Result<const HttpModule*> opened =
      program_module_table<HttpModule>(kHttpModuleName, kHttpModuleSymbol, kHttpModuleAbi);
  return opened;
}

// The module's session of one client, opened with its first request.
struct HttpClient::Shared {
  // The deleter carries the module, so a session is closed by the module that opened it, and
  // requests read the module back from here. The null module it starts with is not reached,
  // because unique_ptr skips the deleter for a null session.
  struct Close {
    const HttpModule* module;
    void operator()(HttpSession* session) const { module->close_session(session); }
  };
  std::once_flag once;
  std::unique_ptr<HttpSession, Close> session{nullptr, Close{nullptr}};
  std::string failure;  // why the module could not be opened
};

// Time left before a client's end that is as good as none: no answer comes in it, and the cut of
// the request before may come that much early.
constexpr std::chrono::milliseconds kTooLittleTime{10};

// One per operation, shared by all copies of its client; the count is atomic because copies may
// fetch on several threads.
struct OperationState {
  std::string user_address;
  std::uint64_t max_bytes = 0;
  std::atomic<std::uint64_t> spent{0};
  TrustedHostSeen seen;
};

namespace {

bool is_web_scheme(const Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// The port a request to `url` goes to.
int port_of(const Url& url) { return url.port().value_or(url.scheme() == "https" ? 443 : 80); }

// Ports as the rule on private addresses compares them: the default ports of http and https
// counting as one.
bool same_port(int a, int b) { return a == b || ((a == 80 || a == 443) && (b == 80 || b == 443)); }

}  // namespace

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::make_shared<const HttpClientOptions>(std::move(options))),
      shared_(std::make_shared<Shared>()) {}

HttpClient::HttpClient(const HttpClient&) = default;

HttpClient::~HttpClient() = default;

// Bytes count from zero in the new state, even when this client already belongs to an operation.
// The time runs from this call, not from the first request, and an earlier end already set stays
// in force.
HttpClient HttpClient::for_operation(std::string_view user_address) const {
  HttpClient scoped(*this);
  scoped.operation_ = std::make_shared<OperationState>();
  scoped.operation_->user_address = std::string(user_address);
  scoped.operation_->max_bytes = options_->reading.operation.max_download_bytes;
  const std::chrono::milliseconds budget = options_->reading.time.operation;
  return scoped.until(std::chrono::steady_clock::now() + budget, budget);
}

HttpClient HttpClient::until(std::chrono::steady_clock::time_point end,
                             std::chrono::milliseconds budget) const {
  HttpClient bounded(*this);
  // An end can only move closer: with 5 seconds left, asking for 30 changes nothing, and the old
  // budget stays as the figure for error messages.
  if (!end_ || end < end_->at) bounded.end_ = End{end, budget};
  return bounded;
}

bool HttpClient::refuses_address(std::string_view url_text) const {
  auto url = Url::parse(url_text);
  if (!url || !is_web_scheme(*url)) return true;
  if (!names_private_host(url->host())) return false;
  const std::string literal = without_brackets(comparable_host_name(url->host()));
  // Outside an operation the address itself is the one the user gave.
  if (!operation_) return false;
  const std::string endpoint = fmt::format("{}:{}", literal, port_of(*url));
  const auto& listed = options_->counted_as_public;
  if (is_address_literal(literal) &&
      std::find(listed.begin(), listed.end(), endpoint) != listed.end())
    return false;
  auto trusted = Url::parse(operation_->user_address);
  return !(trusted && is_web_scheme(*trusted) &&
           comparable_host_name(trusted->host()) == comparable_host_name(url->host()) &&
           same_port(port_of(*trusted), port_of(*url)));
}

// Returns null when the module could not be opened, with the reason left in the shared failure
// text. Threads arriving together wait for the first to finish, so they see either the session or
// the reason.
HttpSession* HttpClient::session() const {
  Shared& shared = *shared_;
  std::call_once(shared.once, [&] {
    auto module = http_module();
    if (!module) {
      shared.failure = module.error();
      return;
    }
    shared.session = {(*module)->open_session(), Shared::Close{*module}};
  });
  return shared.session.get();
}

bool HttpClient::refuses_kept_address(std::string_view url_text,
                                      std::chrono::milliseconds timeout) const {
  if (refuses_address(url_text)) return true;
  // Outside an operation the address itself is the one the user gave.
  if (!operation_) return false;
  // Without the module nothing can be judged, and nothing unjudged passes.
  if (session() == nullptr) return true;
  HttpRequest request;
  // This parse succeeds, because refuses_address has already turned away text that does not parse.
  request.href = Url::parse(url_text)->href();
  request.trusted_address = operation_->user_address;
  request.trusted_seen = &operation_->seen;
  request.time_limit = timeout;
  const HttpModule* module = shared_->session.get_deleter().module;
  return module->judge_unfetched(*options_, request) == UnfetchedAddress::Refused;
}

std::uint64_t HttpClient::operation_bytes() const {
  return operation_ ? operation_->spent.load() : 0;
}

HttpResult HttpClient::get(std::string_view url_text, const BodyGate* gate, std::size_t max_bytes,
                           FetchKind kind) const {
  auto url = Url::parse(url_text);
  if (!url) return HttpError{HttpError::Fetch, "invalid address: " + url.error()};
  if (url->scheme() != "http" && url->scheme() != "https") {
    return HttpError{HttpError::Fetch,
                     fmt::format("unsupported address scheme \"{}\" (only http and https are "
                                 "fetched)",
                                 url->scheme()),
                     false, 0, true};
  }
  Shared& shared = *shared_;
  if (session() == nullptr) return HttpError{HttpError::Fetch, shared.failure};

  HttpRequest request;
  request.href = url->href();
  request.gate = gate;
  request.max_body_bytes = options_->limits.max_body_bytes;
  if (max_bytes != 0) request.max_body_bytes = std::min(request.max_body_bytes, max_bytes);
  bool budget_caps = false;
  if (operation_) {
    request.trusted_address = operation_->user_address;
    request.trusted_seen = &operation_->seen;
    const std::uint64_t spent = operation_->spent.load();
    if (spent >= operation_->max_bytes) {
      return HttpError{HttpError::Fetch,
                       fmt::format("the download budget of {} bytes of this operation is spent "
                                   "({})",
                                   operation_->max_bytes, request.href),
                       true};
    }
    const std::uint64_t left = operation_->max_bytes - spent;
    // With 900 of 1000 bytes spent and a body limit of 400, the request may take 100, and the flag
    // records that the operation's budget set the limit.
    if (left < request.max_body_bytes) {
      request.max_body_bytes = static_cast<std::size_t>(left);
      budget_caps = true;
    }
  } else {
    request.trusted_address = request.href;
  }
  // The request's time: its kind's, within the whole-exchange limit and what is left before the
  // client's end.
  request.time_limit = std::min(options_->reading.time.of(kind), options_->limits.total_timeout);
  bool end_cuts = false;
  if (end_) {
    const auto now = std::chrono::steady_clock::now();
    if (now + kTooLittleTime >= end_->at) {
      HttpError spent{HttpError::Fetch, fmt::format("the time budget of {} ms is spent ({})",
                                                    end_->budget.count(), request.href)};
      spent.out_of_time = true;
      return spent;
    }
    // Rounded up, so 250.4 ms left gives a limit of 251 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_->at - now);
    if (left < request.time_limit) {
      request.time_limit = left;
      end_cuts = true;
    }
  }

  HttpResult result = shared.session.get_deleter().module->get(*shared.session, *options_, request);
  if (auto* error = std::get_if<HttpError>(&result); error && error->out_of_time && end_cuts) {
    error->description =
        fmt::format("the time budget of {} ms ran out ({})", end_->budget.count(), request.href);
  }
  // Failed requests count too, by the bytes they report having received.
  if (operation_) {
    std::uint64_t received = 0;
    if (const auto* response = std::get_if<HttpResponse>(&result)) {
      received = response->body.size();
    } else {
      received = std::get<HttpError>(result).received_bytes;
    }
    operation_->spent.fetch_add(received);
    if (auto* error = std::get_if<HttpError>(&result); error && error->too_large && budget_caps) {
      error->description =
          fmt::format("the download budget of {} bytes of this operation is spent ({})",
                      operation_->max_bytes, request.href);
    }
  }
  return result;
}

}  // namespace doroze
