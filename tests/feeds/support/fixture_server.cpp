/*
 * Runs an HTTP and an HTTPS server on loopback ports, both answering from one table of stored
 * replies. Tests fill the table through the serve calls while server threads read it in
 * Impl::handle, which logs the request, picks a reply, holds it back if asked, and sends it in the
 * way its mode says. One mutex guards the table, the request log, the latency and the stopping
 * flag. Answers that wait or never end watch that flag, which is how the destructor can join the
 * server threads soon. client_options() gives a client the routes and the certificate it needs to
 * get here.
 */
#include "feeds/support/fixture_server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <stdexcept>
#include <thread>

namespace doroze::testing {
namespace {

// Safety bound for answers that wait: a test that forgets to stop its server still ends.
constexpr auto kLongestWait = std::chrono::seconds(60);

// The key and the certificate feed the HTTPS server; the PEM text of the same certificate goes to
// clients through client_options().
struct Certificate {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
  std::string pem;
};

// A self-signed certificate for the test host names and 127.0.0.1, made fresh for each web.
Certificate make_certificate(const std::vector<std::string>& names) {
  Certificate made;
  made.key.reset(EVP_EC_gen("P-256"));
  made.cert.reset(X509_new());
  if (!made.key || !made.cert) throw std::runtime_error("cannot make a test key");
  X509* x = made.cert.get();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the extensions
  // added below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Valid from an hour ago, which tolerates a small clock difference, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  X509_set_pubkey(x, made.key.get());
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Doroze fixture web"), -1, -1,
                             0);
  // Issuer and subject are the same name, and the certificate is signed below with its own key, so
  // it can serve as its own authority.
  X509_set_issuer_name(x, subject);
  std::string san = "IP:127.0.0.1";
  for (const std::string& name : names) san += ",DNS:" + name;
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate stands as both issuer and subject in the context, in keeping with its being
  // self-signed.
  X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
  for (const auto& [nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, san},
                                   {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) throw std::runtime_error("cannot make a test certificate");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(x, extension, -1);
    X509_EXTENSION_free(extension);
  }
  // Signing comes after every field and extension is set, because the signature covers them all; a
  // later change would invalidate it.
  if (X509_sign(x, made.key.get(), EVP_sha256()) == 0) {
    throw std::runtime_error("cannot sign the test certificate");
  }
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(bio.get(), x);
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the text is copied into `pem` before the BIO
  // is freed on return.
  const long size = BIO_get_mem_data(bio.get(), &data);
  made.pem.assign(data, static_cast<std::size_t>(size));
  return made;
}

}  // namespace

// State shared by the test's thread and the server threads. The ports, the certificate and the
// servers are set up in the constructor before the threads start, and are read without the lock
// afterwards.
struct FixtureWeb::Impl {
  std::vector<std::uint16_t> extra_ports;
  Certificate certificate;
  httplib::Server http;
  std::unique_ptr<httplib::SSLServer> https;
  std::uint16_t http_port = 0, https_port = 0;
  std::thread http_thread, https_thread;

  // Guards `stopping`, `replies`, `fallback`, `seen` and `latency`. It isn't recursive, so code
  // that holds it must not call wait() or requests().
  mutable std::mutex mutex;
  std::condition_variable stopping_cv;
  bool stopping = false;
  // Shared, so that an answer of many megabytes is sent without a copy of its body.
  std::map<std::string, std::shared_ptr<const FixtureReply>> replies;
  std::shared_ptr<const FixtureReply> fallback;
  std::vector<SeenRequest> seen;
  std::chrono::milliseconds latency{0};

  // Waits up to `how_long`; false when the web is stopping.
  bool wait(std::chrono::milliseconds how_long) {
    // The lock is released while waiting, so other requests and the test go on. The predicate also
    // catches a stop that came before the wait began.
    std::unique_lock lock(mutex);
    return !stopping_cv.wait_for(lock, how_long, [&] { return stopping; });
  }

  // Runs on a server thread for each GET or POST of either server. The lock is held just for
  // logging and choosing the reply; waiting and sending happen without it.
  void handle(const httplib::Request& request, httplib::Response& response) {
    std::shared_ptr<const FixtureReply> shared;
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(mutex);
      // Logged before any delay, so a test can see a request that is still hanging.
      seen.push_back(SeenRequest{request.get_header_value("Host"),
                                 request.path,
                                 request.method,
                                 {request.headers.begin(), request.headers.end()},
                                 request.target});
      // An answer served for the exact target (query included) comes before the path's.
      auto it = replies.find(request.target);
      // A request for "/img/a.jpg?w=1" first looks for that whole text, then for "/img/a.jpg". The
      // host and the method are logged but play no part in the choice.
      if (it == replies.end()) it = replies.find(request.path);
      if (it != replies.end()) shared = it->second;
      if (!shared) shared = fallback;
      // With a latency of 50 ms and a reply delay of 200 ms the answer is held for 250 ms; a 404
      // is held for the latency alone.
      delay = latency + (shared ? shared->delay : std::chrono::milliseconds{0});
    }
    if (delay.count() > 0 && !wait(delay)) return;
    if (!shared) {
      response.status = 404;
      response.set_content("<html><body>not here</body></html>", "text/html");
      return;
    }
    const FixtureReply& reply = *shared;
    // The headers are sent after this handler returns, so waiting here keeps the client without
    // even a status line. The 500 is set once the web stops or the longest wait has passed.
    if (reply.mode == FixtureReply::Body::Hang) {
      wait(kLongestWait);
      response.status = 500;
      return;
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    std::string type = reply.content_type;
    if (!reply.charset.empty()) type += "; charset=" + reply.charset;

    switch (reply.mode) {
      case FixtureReply::Body::Whole:
      case FixtureReply::Body::Hang:
        // Below 1 MiB the body is copied into the response; from 1 MiB on, the provider reads it
        // from the stored reply.
        if (reply.body.size() < 1024 * 1024) {
          response.set_content(reply.body, type);
          break;
        }
        // A large answer is sent from the stored one, piece by piece, as a server sends a file.
        response.set_content_provider(
            reply.body.size(), type,
            [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
              // httplib calls again with a larger offset until the announced size is sent, so a 1
              // MiB body takes four pieces. The captured pointer keeps the reply alive even if the
              // test serves another one for the path meanwhile.
              const std::size_t piece = std::min<std::size_t>(length, 256 * 1024);
              return sink.write(shared->body.data() + offset, piece);
            });
        break;
      case FixtureReply::Body::Stall:
        // Announces one byte more than it sends, then keeps silent.
        response.set_content_provider(
            reply.body.size() + 1, type,
            [this, body = reply.body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              // For a body of 10 bytes the length says 11: the first call sends the 10, and the
              // next, at offset 10, waits and then gives up. An empty body goes straight to the
              // silence.
              if (offset < body.size()) {
                sink.write(body.data() + offset, body.size() - offset);
                return true;
              }
              wait(kLongestWait);
              return false;
            });
        break;
      case FixtureReply::Body::Endless:
        response.set_chunked_content_provider(
            type, [this, body = reply.body](std::size_t, httplib::DataSink& sink) {
              // The stopping flag is looked at once per 16 copies of the body. Without that check
              // a client that keeps reading would hold the server thread, and the destructor,
              // forever.
              for (int i = 0; i < 16; ++i) {
                if (!sink.write(body.data(), body.size())) return false;
              }
              std::lock_guard lock(mutex);
              return !stopping;
            });
        break;
      case FixtureReply::Body::Huge:
        response.set_content_provider(
            reply.declared_length, type,
            [this](std::size_t, std::size_t length, httplib::DataSink& sink) {
              // One block of zeros serves all such requests, so a huge announced length costs no
              // memory. The last piece is cut to the bytes that remain.
              static const std::string zeros(64 * 1024, '\0');
              if (!sink.write(zeros.data(), std::min(length, zeros.size()))) return false;
              std::lock_guard lock(mutex);
              return !stopping;
            });
        break;
    }
  }

  void install(httplib::Server& server) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
      handle(request, response);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.set_keep_alive_max_count(100);
    // A real server sends its small answers at once; with Nagle's algorithm the body waits for
    // the client's delayed acknowledgement of the headers (40 ms a request).
    server.set_tcp_nodelay(true);
  }
};

FixtureWeb::FixtureWeb(std::vector<std::uint16_t> extra_http_ports,
                       std::vector<std::string> extra_tls_names)
    : impl_(new Impl) {
  // The certificate must exist before the HTTPS server, which is built from it, and the handlers
  // are installed before either server listens.
  impl_->extra_ports = std::move(extra_http_ports);
  std::vector<std::string> names = tls_host_names();
  names.insert(names.end(), extra_tls_names.begin(), extra_tls_names.end());
  impl_->certificate = make_certificate(names);
  impl_->https = std::make_unique<httplib::SSLServer>(impl_->certificate.cert.get(),
                                                      impl_->certificate.key.get());
  impl_->install(impl_->http);
  impl_->install(*impl_->https);
  // The system picks free ports, so several webs can run at once. Both are bound before a thread
  // starts, so a failure here leaves no thread to join.
  const int http_port = impl_->http.bind_to_any_port("127.0.0.1");
  const int https_port = impl_->https->bind_to_any_port("127.0.0.1");
  if (http_port <= 0 || https_port <= 0) throw std::runtime_error("cannot bind the fixture web");
  impl_->http_port = static_cast<std::uint16_t>(http_port);
  impl_->https_port = static_cast<std::uint16_t>(https_port);
  impl_->http_thread = std::thread([this] { impl_->http.listen_after_bind(); });
  // The loop below returns control only when both servers run, so that a test's first request
  // finds them listening and an early stop() takes effect.
  impl_->https_thread = std::thread([this] { impl_->https->listen_after_bind(); });
  while (!impl_->http.is_running() || !impl_->https->is_running()) std::this_thread::yield();
}

// The order matters: the flag and the wake-up come first, because a server's listening thread ends
// only after its handlers do, and a hanging one would otherwise hold the join for up to a minute.
FixtureWeb::~FixtureWeb() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopping_cv.notify_all();
  impl_->http.stop();
  impl_->https->stop();
  impl_->http_thread.join();
  impl_->https_thread.join();
}

const std::vector<std::string>& FixtureWeb::tls_host_names() {
  static const std::vector<std::string> names = {
      "localhost",        "feeds.example", "www.feeds.example", "site.example",
      "www.site.example", "blog.example",  "news.example"};
  return names;
}

void FixtureWeb::serve_default(FixtureReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::make_shared<const FixtureReply>(std::move(reply));
}

// Replaces an earlier reply for the same key. A request already being answered keeps the reply it
// picked.
void FixtureWeb::serve(const std::string& path, FixtureReply reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->replies[path] = std::make_shared<const FixtureReply>(std::move(reply));
}

void FixtureWeb::serve(const std::string& path, std::string content_type, std::string body,
                       int status) {
  FixtureReply reply;
  reply.content_type = std::move(content_type);
  reply.body = std::move(body);
  reply.status = status;
  serve(path, std::move(reply));
}

void FixtureWeb::redirect(const std::string& path, const std::string& location, int status) {
  FixtureReply reply;
  reply.status = status;
  reply.content_type = "text/html";
  // The location is sent as given, so it may be relative or lead to another host.
  reply.headers.emplace_back("Location", location);
  serve(path, std::move(reply));
}

void FixtureWeb::serve_hang(const std::string& path) {
  FixtureReply reply;
  reply.mode = FixtureReply::Body::Hang;
  serve(path, std::move(reply));
}

void FixtureWeb::serve_stall(const std::string& path, std::string body, std::string content_type) {
  FixtureReply reply;
  reply.mode = FixtureReply::Body::Stall;
  reply.body = std::move(body);
  // An empty type keeps the default of FixtureReply, "application/rss+xml".
  if (!content_type.empty()) reply.content_type = std::move(content_type);
  serve(path, std::move(reply));
}

void FixtureWeb::serve_endless(const std::string& path, std::string body) {
  FixtureReply reply;
  reply.mode = FixtureReply::Body::Endless;
  reply.body = std::move(body);
  serve(path, std::move(reply));
}

void FixtureWeb::serve_huge(const std::string& path, std::uint64_t length) {
  FixtureReply reply;
  reply.mode = FixtureReply::Body::Huge;
  reply.declared_length = length;
  serve(path, std::move(reply));
}

// Applies to requests that arrive from now on; those already held keep the delay they were given.
void FixtureWeb::set_latency(std::chrono::milliseconds latency) {
  std::lock_guard lock(impl_->mutex);
  impl_->latency = latency;
}

HttpClientOptions FixtureWeb::client_options(HttpLimits limits) const {
  HttpClientOptions options;
  options.limits = limits;
  const std::string http = std::to_string(impl_->http_port);
  const std::string https = std::to_string(impl_->https_port);
  options.connect_to.push_back(":80:127.0.0.1:" + http);
  options.connect_to.push_back(":443:127.0.0.1:" + https);
  for (std::uint16_t port : impl_->extra_ports) {
    options.connect_to.push_back(":" + std::to_string(port) + ":127.0.0.1:" + http);
  }
  // Every other address goes to a closed loopback port, never to a name lookup.
  options.connect_to.push_back("::127.0.0.1:1");
  options.loopback_only = true;
  // These servers stand for hosts on the web.
  options.counted_as_public = {"127.0.0.1:" + http, "127.0.0.1:" + https};
  // Being self-signed, the server's certificate is also the authority that a client checks it
  // against.
  options.trusted_ca_pem = impl_->certificate.pem;
  options.proxy_from_environment = false;
  return options;
}

std::vector<SeenRequest> FixtureWeb::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::vector<std::string> FixtureWeb::paths() const {
  std::vector<std::string> out;
  // requests() takes the lock and returns a copy, so this loop runs unlocked on a snapshot; taking
  // the mutex here as well would deadlock.
  for (const SeenRequest& r : requests()) out.push_back(r.path);
  return out;
}

std::vector<std::string> FixtureWeb::targets() const {
  std::vector<std::string> out;
  for (const SeenRequest& r : requests()) out.push_back(r.target);
  return out;
}

// Clears the log alone; served replies and the latency stay, so a test can count the requests of
// its next step.
void FixtureWeb::forget_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->seen.clear();
}

std::uint16_t FixtureWeb::http_port() const { return impl_->http_port; }
std::uint16_t FixtureWeb::https_port() const { return impl_->https_port; }

}  // namespace doroze::testing
