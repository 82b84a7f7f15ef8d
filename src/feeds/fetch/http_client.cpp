#include "feeds/fetch/http_client.hpp"

#include <fmt/format.h>

#include <mutex>

#include "feeds/fetch/http_module.hpp"
#include "feeds/url/url.hpp"
#include "support/program_modules.hpp"

namespace doroze {

Result<const HttpModule*> http_module() {
  static const Result<const HttpModule*> opened =
      program_module_table<HttpModule>(kHttpModuleName, kHttpModuleSymbol, kHttpModuleAbi);
  return opened;
}

// The module's session of one client, opened with its first request.
struct HttpClient::Shared {
  struct Close {
    const HttpModule* module;
    void operator()(HttpSession* session) const { module->close_session(session); }
  };
  std::once_flag once;
  std::unique_ptr<HttpSession, Close> session{nullptr, Close{nullptr}};
  std::string failure;  // why the module could not be opened
};

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), shared_(std::make_unique<Shared>()) {}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::get(std::string_view url_text, const BodyGate* gate) const {
  auto url = Url::parse(url_text);
  if (!url) return HttpError{HttpError::Fetch, "invalid address: " + url.error()};
  if (url->scheme() != "http" && url->scheme() != "https") {
    return HttpError{HttpError::Fetch,
                     fmt::format("unsupported address scheme \"{}\" (only http and https are "
                                 "fetched)",
                                 url->scheme())};
  }
  Shared& shared = *shared_;
  std::call_once(shared.once, [&] {
    auto module = http_module();
    if (!module) {
      shared.failure = module.error();
      return;
    }
    shared.session = {(*module)->open_session(), Shared::Close{*module}};
  });
  if (!shared.session) return HttpError{HttpError::Fetch, shared.failure};
  return shared.session.get_deleter().module->get(*shared.session, options_, url->href(), gate);
}

}  // namespace doroze
