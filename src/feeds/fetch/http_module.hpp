#pragma once
// The interface of the HTTP module (doroze-http), the one part of the program that links libcurl
// and its TLS, name and authentication stack: opened with the first request, so that a program
// which fetches nothing never maps them. Built together with the programs, so the table passes
// our own types; `abi` still tells a module of another build apart.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "feeds/fetch/http_client.hpp"
#include "support/result.hpp"

namespace doroze {

inline constexpr std::uint32_t kHttpModuleAbi = 6;
inline constexpr const char* kHttpModuleName = "doroze-http";
inline constexpr const char* kHttpModuleSymbol = "doroze_http_module";

// The caches one client shares between its requests (names, TLS sessions, connections).
struct HttpSession;

// What one operation saw of the host the user gave: whether it answered from a public or a
// private address, so that the name cannot turn private later in the operation.
struct TrustedHostSeen {
  enum Kind : int { Unknown, Public, Private };
  std::atomic<int> kind{Unknown};
};

// One GET of the feed subsystem.
struct HttpRequest {
  std::string href;  // an http or https address, already parsed
  const BodyGate* gate = nullptr;
  std::size_t max_body_bytes = 0;
  // The whole exchange's time, from the first byte sent to the body's last, whatever the server
  // drips.
  std::chrono::milliseconds time_limit{0};
  // The address whose host (name and port) may be private; empty lets no private host in.
  std::string trusted_address;
  TrustedHostSeen* trusted_seen = nullptr;  // the operation's, when there is one
};

// A plain GET of the updater: the body up to `limit` bytes, with the whole-second limits of
// its configuration.
struct PlainGet {
  std::string url;
  std::size_t limit = 0;
  std::string accept_header;  // "Accept: application/json"
  std::chrono::seconds connect_timeout{0};
  std::chrono::seconds stall_timeout{0};
  std::chrono::seconds total_timeout{0};
};

struct PlainAnswer {
  long status = 0;
  std::string body;
};

struct HttpModule {
  std::uint32_t abi;
  HttpSession* (*open_session)();
  void (*close_session)(HttpSession* session);
  // The request under the client's options; the gate, when there is one, decides how much of
  // the body is read.
  HttpResult (*get)(HttpSession& session, const HttpClientOptions& options,
                    const HttpRequest& request);
  Result<PlainAnswer> (*plain_get)(const PlainGet& request);
};

// The module's table for this program, opened once for the process.
Result<const HttpModule*> http_module();

}  // namespace doroze

// What the module exports: its table, for this build's kHttpModuleAbi.
extern "C" const doroze::HttpModule* doroze_http_module();
