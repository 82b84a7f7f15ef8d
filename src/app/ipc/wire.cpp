#include "app/ipc/wire.hpp"

#include "app/assets/embedded_assets.hpp"

namespace doroze {
namespace {

Json arguments_or_empty(Json args) { return args.is_null() ? Json::object() : std::move(args); }

}  // namespace

Result<IncomingCall> decode_script_message(std::string_view text) {
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!message.is_object()) return fail("malformed call");
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("malformed call");
  IncomingCall call;
  call.name = cmd->get<std::string>();
  const auto args = message.find("args");
  call.args = arguments_or_empty(args != message.end() ? std::move(*args) : Json());
  return call;
}

Result<IncomingCall> decode_http_call(std::string_view encoded_name, std::string_view content_type,
                                      std::string body) {
  IncomingCall call;
  call.name = percent_decode_lossy(encoded_name);
  if (body.empty()) {
    call.args = Json::object();
  } else if (content_type.starts_with("application/json")) {
    Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return fail("the body is not JSON");
    call.args = arguments_or_empty(std::move(parsed));
  } else {
    call.args = RawBytes{std::move(body)};
  }
  return call;
}

EncodedReply encode_reply(Result<Json> reply) {
  // Moved, so a large text value is written out without a second copy.
  if (reply) return {true, to_compact(std::move(*reply))};
  return {false, to_compact(Json(reply.error()))};
}

std::string encode_envelope(Result<Json> reply) {
  const EncodedReply encoded = encode_reply(std::move(reply));
  return std::string("{\"ok\":") + (encoded.ok ? "true" : "false") + ",\"value\":" + encoded.json +
         "}";
}

}  // namespace doroze
