#include "testhost/server.hpp"

#include <sodium.h>

#include <future>

#include "app/assets/local_images.hpp"
#include "app/ipc/wire.hpp"
#include "support/percent_encoding.hpp"

namespace doroze::testhost {
namespace {

constexpr const char* kCookie = "doroze_token";
// Sent by a page that joins the slices of a large answer (bridge.ts).
constexpr const char* kJoinsSlices = "X-Doroze-Joins-Slices";

// The raw path of the request (before any decoding), without the query.
std::string raw_path(const httplib::Request& request) {
  const std::string& target = request.target;
  return target.substr(0, target.find('?'));
}

std::string cookie_value(const httplib::Request& request, std::string_view name) {
  const std::string header = request.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    std::string_view item = rest.substr(0, end);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    if (item.size() > name.size() && item.substr(0, name.size()) == name &&
        item[name.size()] == '=') {
      return std::string(item.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

bool same_secret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The library compresses replies of exactly "application/json" for a client that accepts it,
// with brotli at its slowest setting: seconds for a large document on loopback, where the bytes
// cost nothing. With the charset named the replies go out as they are.
constexpr const char* kJsonType = "application/json; charset=utf-8";

void reply_json(httplib::Response& response, int status, const Json& value) {
  response.status = status;
  response.set_content(to_compact(value), kJsonType);
}

Result<Json> json_body(const httplib::Request& request) {
  auto parsed = parse_strict(request.body);
  if (!parsed) return fail("the body is not JSON");
  return parsed;
}

}  // namespace

std::string random_token() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// The page's own origin on this host, for the answers' slices: every page it serves is local.
HostServer::HostServer(HostParts parts) : parts_(std::move(parts)), calls_("") {
  calls_.serve(parts_.router);
  // Event streams hold a worker each; calls may wait on one another.
  server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_.set_keep_alive_timeout(2);
  install_routes();
}

int HostServer::bind() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  return port_;
}

bool HostServer::serve() { return server_.listen_after_bind(); }

void HostServer::stop() {
  parts_.events->close_all();
  server_.stop();
}

bool HostServer::authorised(const httplib::Request& request) const {
  if (request.has_header("X-Doroze-Token") &&
      same_secret(request.get_header_value("X-Doroze-Token"), parts_.token)) {
    return true;
  }
  return same_secret(cookie_value(request, kCookie), parts_.token);
}

// Another port of 127.0.0.1 is the same site for the cookie, so a page served there could make
// the browser send it: every request must name this host and port (against a name that was
// rebound to the loopback address), and one that says where it comes from must come from here.
bool HostServer::from_own_origin(const httplib::Request& request) const {
  const std::string port = std::to_string(port_);
  const std::string host = request.get_header_value("Host");
  if (host != "127.0.0.1:" + port && host != "localhost:" + port) return false;
  if (!request.has_header("Origin")) return true;
  return request.get_header_value("Origin") == "http://" + host;
}

void HostServer::install_routes() {
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        if (!from_own_origin(request)) {
          response.status = 403;
          response.set_content("foreign origin", "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
        if (request.path == "/__login") return httplib::Server::HandlerResponse::Unhandled;
        if (authorised(request)) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 401;
        response.set_content("token required", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      });

  server_.Get("/__login", [this](const httplib::Request& request, httplib::Response& response) {
    if (!same_secret(request.get_param_value("token"), parts_.token)) {
      response.status = 403;
      response.set_content("wrong token", "text/plain");
      return;
    }
    response.set_header("Set-Cookie", std::string(kCookie) + "=" + parts_.token +
                                          "; Path=/; HttpOnly; SameSite=Strict");
    response.set_redirect("/");
  });

  server_.Post(
      R"(/__ipc/.+)", [this](const httplib::Request& request, httplib::Response& response) {
        auto call = decode_http_call(raw_path(request).substr(std::string_view("/__ipc/").size()),
                                     request.get_header_value("Content-Type"), request.body);
        if (!call) {
          response.status = 400;
          response.set_content(call.error(), "text/plain");
          return;
        }
        call->window = parts_.window;
        auto answer = std::make_shared<std::promise<Reply>>();
        auto settled = answer->get_future();
        calls_.route(std::move(*call), CallerContext{},
                     [answer](Reply reply) { answer->set_value(std::move(reply)); });
        // A page that joins slices gets a large answer as the window's page does.
        BareReply reply = calls_.bare_reply(settled.get(), request.has_header(kJoinsSlices));
        const bool failed = reply.kind == BareReply::Kind::kError;
        response.status = failed ? 400 : 200;
        response.set_header("X-Doroze-Reply", failed                                  ? "error"
                                              : reply.kind == BareReply::Kind::kValue ? "ok"
                                                                                      : "sliced");
        // Moved into the body (set_content would copy the answer).
        response.body = std::move(reply.text);
        response.set_header("Content-Type", reply.kind == BareReply::Kind::kSliced
                                                ? "text/plain; charset=utf-8"
                                                : kJsonType);
      });

  // A further slice of a sliced answer: the body is the window's message for it,
  // {"slice": <id>, "index": n}; the slice comes as text, or 404 "no such slice".
  server_.Post("/__slice", [this](const httplib::Request& request, httplib::Response& response) {
    auto message = decode_page_message(request.body);
    const auto* wanted = message ? std::get_if<SliceRequest>(&*message) : nullptr;
    PageReply slice = calls_.hand_over_slice(wanted != nullptr ? *wanted : SliceRequest{}, true);
    response.status = slice.refused ? 404 : 200;
    response.body = std::move(slice.text);
    response.set_header("Content-Type", "text/plain; charset=utf-8");
  });

  server_.Get("/__events", [this](const httplib::Request&, httplib::Response& response) {
    // Subscribed before the response starts, so every event emitted after the page saw the
    // stream open reaches it.
    auto subscriber = parts_.events->subscribe();
    auto greeted = std::make_shared<bool>(false);
    response.set_chunked_content_provider(
        "text/event-stream",
        [subscriber, greeted](std::size_t, httplib::DataSink& sink) {
          if (!*greeted) {
            *greeted = true;
            const std::string hello = ": connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          if (!sink.is_writable()) return false;
          auto message = subscriber->next(std::chrono::seconds(10));
          const std::string text = message ? "data: " + *message + "\n\n" : ": keep-alive\n\n";
          return sink.write(text.data(), text.size());
        },
        [events = parts_.events, subscriber](bool) { events->unsubscribe(subscriber); });
  });

  server_.Get(R"(/__asset/.*)", [](const httplib::Request& request, httplib::Response& response) {
    const std::string path =
        percent_decode(raw_path(request).substr(std::string_view("/__asset/").size()));
    if (path.empty() || path.front() != '/') {
      response.status = 404;
      response.set_content("not an absolute path", "text/plain");
      return;
    }
    auto image = read_local_image(path);
    if (!image) {
      response.status = 404;
      response.set_content(image.error(), "text/plain");
      return;
    }
    response.set_content(image->body, std::string(image->media_type));
  });

  // Control API of the doubles.
  server_.Post("/__test/script",
               [this](const httplib::Request& request, httplib::Response& response) {
                 auto body = json_body(request);
                 if (!body || !body->is_object() || !(*body)["service"].is_string() ||
                     !(*body)["answers"].is_array()) {
                   return reply_json(response, 400, "expected {service, answers: [...]}");
                 }
                 for (const Json& answer : (*body)["answers"]) {
                   parts_.script->push((*body)["service"].get<std::string>(), answer);
                 }
                 reply_json(response, 200, nullptr);
               });
  server_.Get("/__test/calls", [this](const httplib::Request&, httplib::Response& response) {
    reply_json(response, 200, parts_.script->calls());
  });
  server_.Post("/__test/reset", [this](const httplib::Request&, httplib::Response& response) {
    parts_.script->reset();
    reply_json(response, 200, nullptr);
  });
  server_.Post("/__test/emit",
               [this](const httplib::Request& request, httplib::Response& response) {
                 auto body = json_body(request);
                 if (!body || !body->is_object() || !(*body)["event"].is_string()) {
                   return reply_json(response, 400, "expected {event, payload}");
                 }
                 parts_.events->emit((*body)["event"].get<std::string>(), (*body)["payload"]);
                 reply_json(response, 200, nullptr);
               });

  // Calls the feed manager's event sink as the feed code does: a list of {op, ...arguments},
  // in order, op being new_entries, error or subscribe_progress.
  server_.Post("/__test/feed-events",
               [this](const httplib::Request& request, httplib::Response& response) {
                 auto body = json_body(request);
                 if (!body || !body->is_array() || !parts_.feeds) {
                   return reply_json(response, 400, "expected [{op, ...}] and a feed manager");
                 }
                 try {
                   FeedEventSink& sink = parts_.feeds->events();
                   for (const Json& call : *body) {
                     const std::string op = call.at("op").get<std::string>();
                     const std::string feed_id = call.at("feed_id").get<std::string>();
                     if (op == "new_entries") {
                       sink.new_entries(feed_id, call.at("feed_title").get<std::string>(),
                                        call.at("count").get<std::uint32_t>());
                     } else if (op == "error") {
                       sink.error(feed_id, call.at("error").get<std::string>());
                     } else if (op == "subscribe_progress") {
                       sink.subscribe_progress(feed_id, call.at("feed_title").get<std::string>(),
                                               call.at("current").get<std::uint32_t>(),
                                               call.at("total").get<std::uint32_t>());
                     } else {
                       return reply_json(response, 400, "unknown op " + op);
                     }
                   }
                 } catch (const std::exception& e) {
                   return reply_json(response, 400, e.what());
                 }
                 reply_json(response, 200, nullptr);
               });

  // Everything else is the front end.
  server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    auto asset = parts_.assets.resolve(raw_path(request));
    if (!asset) {
      response.status = 404;
      response.set_content(asset.error(), "text/plain");
      return;
    }
    if (asset->is_page) {
      response.set_header("Content-Security-Policy", std::string(content_security_policy()));
    }
    response.set_content(std::move(asset->body), std::string(asset->media_type));
  });
}

}  // namespace doroze::testhost
