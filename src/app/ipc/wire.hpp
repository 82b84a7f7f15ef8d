#pragma once
// The page's calls and their answers as they travel, decoded and encoded here once for every
// front: the window's script messages and the test host's HTTP requests carry the same calls
// and get the same answers; a front only moves the text.
//
// A call without arguments (no "args" member, null, or an empty HTTP body) carries an empty
// object, so a command sees the same arguments whichever front it was called through.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/dispatcher.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

// The window's message: the JSON text of {"cmd": <name>, "args": <value>}. Fails with
// "malformed call" for anything else.
Result<IncomingCall> decode_script_message(std::string_view text);

// The page's request for a further slice of a large answer (sliced_answers.hpp): an object with
// a "slice" member. Either part is missing when it is not a string id or a whole number from 0
// (a fraction, a negative number or a text is no index: it must not pick a slice it does not
// name).
struct SliceRequest {
  std::optional<std::string> id;
  std::optional<std::uint32_t> index;
};

// Whatever the window's page sends: a call, or a request for a slice. A message that is an
// array asks for a slice too (the script value the page sends has a `slice` member then), and
// gets none.
using PageMessage = std::variant<IncomingCall, SliceRequest>;
Result<PageMessage> decode_page_message(std::string_view text);

// An HTTP call: the name as it stands percent-encoded in the path, the body by its media type
// (JSON for "application/json", raw bytes for any other). Fails with "the body is not JSON".
Result<IncomingCall> decode_http_call(std::string_view encoded_name, std::string_view content_type,
                                      std::string body);

// One answer on the wire: the value as compact JSON, or the error text as a JSON string. The
// answer's text is moved into it, never copied; a tree is written out first.
struct EncodedReply {
  bool ok = false;
  std::string json;
};
EncodedReply encode_reply(Reply reply) noexcept;
EncodedReply encode_reply(Result<Json> reply) noexcept;

// The window's answer: {"ok":true,"value":<value>} or {"ok":false,"value":"<error text>"},
// written around the answer's text in its own buffer where it has room.
std::string encode_envelope(Reply reply) noexcept;
std::string encode_envelope(Result<Json> reply) noexcept;
std::string encode_envelope(EncodedReply reply) noexcept;
// The size of that envelope, without writing it.
std::size_t envelope_size(const EncodedReply& reply) noexcept;

}  // namespace doroze
