#include "app/ipc/wire.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "support/json_text.hpp"
#include "support/percent_encoding.hpp"

namespace doroze {
namespace {

Json arguments_or_empty(Json args) { return args.is_null() ? Json::object() : std::move(args); }

// The page's JSON, read as strictly as a stored file: nesting beyond the reader's limit is
// refused before any value is built, so no command ever copies or compares a deeper one.
Result<Json> read_page_json(std::string_view text, std::string_view refusal) {
  auto parsed = parse_strict(text);
  if (parsed) return parsed;
  if (parsed.error().starts_with("nesting deeper")) {
    return fail(fmt::format("{}: {}", refusal, parsed.error()));
  }
  return fail(std::string(refusal));
}

Result<IncomingCall> call_of_message(Json& message) {
  if (!message.is_object()) return fail("malformed call");
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("malformed call");
  IncomingCall call;
  call.name = cmd->get<std::string>();
  const auto args = message.find("args");
  call.args = arguments_or_empty(args != message.end() ? std::move(*args) : Json());
  return call;
}

// A whole number from 0 that fits 32 bits, as the page writes it ("2"; "2.0" and "1e2" are
// whole too); none for anything else.
std::optional<std::uint32_t> slice_index(const Json& value) {
  constexpr auto kMost = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= kMost) return static_cast<std::uint32_t>(n);
  } else if (value.is_number_integer()) {
    if (value.get<std::int64_t>() == 0) return 0;  // "-0"
  } else if (value.is_number_float()) {
    const double n = value.get<double>();
    if (n >= 0 && n <= kMost && std::trunc(n) == n) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

}  // namespace

Result<IncomingCall> decode_script_message(std::string_view text) {
  auto read = read_page_json(text, "malformed call");
  if (!read) return std::move(read).take_error();
  return call_of_message(*read);
}

Result<PageMessage> decode_page_message(std::string_view text) {
  auto read = read_page_json(text, "malformed call");
  if (!read) return std::move(read).take_error();
  Json& message = *read;
  if (message.is_array()) return PageMessage(SliceRequest{});
  if (message.is_object() && message.contains("slice")) {
    SliceRequest request;
    if (const auto id = message.find("slice"); id->is_string()) request.id = id->get<std::string>();
    if (const auto index = message.find("index"); index != message.end()) {
      request.index = slice_index(*index);
    }
    return PageMessage(std::move(request));
  }
  auto call = call_of_message(message);
  if (!call) return std::move(call).take_error();
  return PageMessage(std::move(*call));
}

Result<IncomingCall> decode_http_call(std::string_view encoded_name, std::string_view content_type,
                                      std::string body) {
  IncomingCall call;
  call.name = percent_decode_lossy(encoded_name);
  if (body.empty()) {
    call.args = Json::object();
  } else if (content_type.starts_with("application/json")) {
    auto parsed = read_page_json(body, "the body is not JSON");
    if (!parsed) return std::move(parsed).take_error();
    call.args = arguments_or_empty(std::move(*parsed));
  } else {
    call.args = RawBytes{std::move(body)};
  }
  return call;
}

namespace {

// A reply too large to be written is answered as this error; short enough to need no allocation.
constexpr std::string_view kOutOfMemory = "out of memory";

Reply written(Result<Json> reply) {
  if (!reply) return std::move(reply).take_error();
  // Moved, so a large text value is written out without a second copy.
  return CompactJson{to_compact(std::move(*reply))};
}

}  // namespace

EncodedReply encode_reply(Reply reply) noexcept {
  try {
    if (reply) return {true, std::move(reply->text)};
    std::string text;
    append_json_string(text, reply.error());
    return {false, std::move(text)};
  } catch (const std::bad_alloc&) {
    return {false, "\"out of memory\""};  // short enough to need no allocation
  }
}

EncodedReply encode_reply(Result<Json> reply) noexcept {
  try {
    return encode_reply(written(std::move(reply)));
  } catch (const std::bad_alloc&) {
    return encode_reply(Reply(fail(std::string(kOutOfMemory))));
  }
}

namespace {

std::string_view envelope_head(bool ok) {
  return ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
}

}  // namespace

std::size_t envelope_size(const EncodedReply& reply) noexcept {
  return envelope_head(reply.ok).size() + reply.json.size() + 1;
}

std::string encode_envelope(Reply reply) noexcept {
  return encode_envelope(encode_reply(std::move(reply)));
}

std::string encode_envelope(EncodedReply encoded) noexcept {
  try {
    const std::string_view head = envelope_head(encoded.ok);
    // In place: the answer's buffer usually has the room, so a large answer is not copied.
    encoded.json.reserve(head.size() + encoded.json.size() + 1);
    encoded.json.insert(0, head);
    encoded.json += '}';
    return std::move(encoded.json);
  } catch (const std::bad_alloc&) {
    std::string().swap(encoded.json);  // the answer's memory first
    try {
      return "{\"ok\":false,\"value\":\"out of memory\"}";
    } catch (const std::bad_alloc&) {
      return {};  // the page reports an unreadable answer
    }
  }
}

std::string encode_envelope(Result<Json> reply) noexcept {
  try {
    return encode_envelope(written(std::move(reply)));
  } catch (const std::bad_alloc&) {
    return encode_envelope(Reply(fail(std::string(kOutOfMemory))));
  }
}

}  // namespace doroze
