#include "app/ipc/wire.hpp"

#include <gtest/gtest.h>

namespace doroze {
namespace {

// What a decoded call carries, written as text so that cases compare in one line: the name and
// the arguments as compact JSON, or "bytes:<body>", or "error:<text>".
std::string summary(const Result<IncomingCall>& call) {
  if (!call) return "error:" + call.error();
  if (const auto* bytes = std::get_if<RawBytes>(&call->args)) {
    return call->name + " bytes:" + bytes->bytes;
  }
  return call->name + " " + to_compact(std::get<Json>(call->args));
}

TEST(Wire, TheWindowsMessageDecodesToOneCall) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cmd":"open_file","args":{"path":"/a"}})", R"(open_file {"path":"/a"})"},
      // No arguments, however the page leaves them out, is an empty object.
      {R"({"cmd":"detect_browsers"})", "detect_browsers {}"},
      {R"({"cmd":"detect_browsers","args":null})", "detect_browsers {}"},
      // Arguments that are no object pass as they are; the dispatcher finds no keys in them.
      {R"({"cmd":"open_file","args":[1]})", "open_file [1]"},
      {R"({"cmd":"plugin:app|version","args":{},"extra":1})", "plugin:app|version {}"},
      {R"({"cmd":5})", "error:malformed call"},
      {R"({"args":{}})", "error:malformed call"},
      {"[]", "error:malformed call"},
      {"", "error:malformed call"},
      {"{\"cmd\":", "error:malformed call"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(summary(decode_script_message(text)), expected) << text;
  }
}

TEST(Wire, AnHttpCallDecodesToTheSameCallAsTheWindowsMessage) {
  struct Case {
    const char* name;
    const char* type;
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"plugin%3Aapp%7Cversion", "application/json", "", "plugin:app|version {}"},
      {"detect_browsers", "", "", "detect_browsers {}"},
      {"detect_browsers", "application/json", "null", "detect_browsers {}"},
      {"open_file", "application/json; charset=utf-8", R"({"path":"/a"})",
       R"(open_file {"path":"/a"})"},
      {"open_file", "application/json", "[1]", "open_file [1]"},
      {"open_file", "application/octet-stream", "raw", "open_file bytes:raw"},
      {"open_file", "application/json", "{", "error:the body is not JSON"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summary(decode_http_call(c.name, c.type, c.body)), c.expected) << c.body;
  }
  // One call, one decoding: the same message through either front reaches the router alike.
  EXPECT_EQ(summary(decode_http_call("get_recent_files", "application/json", R"({"limit":3})")),
            summary(decode_script_message(R"({"cmd":"get_recent_files","args":{"limit":3}})")));
}

// Arguments nested far deeper than any stack holds are refused before a value is built, for any
// command and wherever in the arguments the nesting is.
TEST(Wire, DeeplyNestedArgumentsAreRefusedByBothFronts) {
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const std::string refused = "nesting deeper than 128 levels";
  EXPECT_EQ(
      summary(decode_script_message(R"({"cmd":"plugin:app|version","args":{"x":)" + deep + "}}")),
      "error:malformed call: " + refused);
  EXPECT_EQ(summary(decode_http_call("update_settings", "application/json",
                                     R"({"new_config":{},"x":)" + deep + "}")),
            "error:the body is not JSON: " + refused);
  // 128 levels in all still pass.
  const std::string limit = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(decode_http_call("open_file", "application/json", R"({"x":)" + limit + "}"));
}

TEST(Wire, RepliesAreEncodedOnceForBothFronts) {
  struct Case {
    Result<Json> reply;
    bool ok;
    std::string json;
    std::string envelope;
  };
  const Case cases[] = {
      {Json{{"a", Json::array({1, "\xC3\xA9"})}}, true, "{\"a\":[1,\"\xC3\xA9\"]}",
       "{\"ok\":true,\"value\":{\"a\":[1,\"\xC3\xA9\"]}}"},
      {Json(nullptr), true, "null", R"({"ok":true,"value":null})"},
      {fail("Command x not found"), false, R"("Command x not found")",
       R"({"ok":false,"value":"Command x not found"})"},
      {fail("say \"no\"\n"), false, R"("say \"no\"\n")", R"({"ok":false,"value":"say \"no\"\n"})"},
      // An error text that is not UTF-8 still travels as valid JSON.
      {fail("bad \xFF byte"), false, "\"bad \xEF\xBF\xBD byte\"",
       "{\"ok\":false,\"value\":\"bad \xEF\xBF\xBD byte\"}"},
  };
  for (const Case& c : cases) {
    const EncodedReply encoded = encode_reply(c.reply);
    EXPECT_EQ(encoded.ok, c.ok) << c.json;
    EXPECT_EQ(encoded.json, c.json);
    EXPECT_EQ(encode_envelope(c.reply), c.envelope);
  }
}

}  // namespace
}  // namespace doroze

namespace doroze {
namespace {

// What the window's page sends, read once: a call as decode_script_message reads it, or a
// request for a slice, whose parts are kept only when they have the right types.
TEST(Wire, ThePagesMessageIsACallOrARequestForASlice) {
  const auto summary_of = [](std::string_view text) -> std::string {
    auto message = decode_page_message(text);
    if (!message) return "error:" + message.error();
    if (const auto* call = std::get_if<IncomingCall>(&*message)) {
      return "call " + call->name + " " + to_compact(std::get<Json>(call->args));
    }
    const auto& request = std::get<SliceRequest>(*message);
    return "slice " + request.id.value_or("-") + " " +
           (request.index ? std::to_string(static_cast<long>(*request.index)) : "-");
  };
  const std::pair<const char*, const char*> cases[] = {
      {R"({"slice":"a1b2","index":2})", "slice a1b2 2"},
      {R"({"slice":"a1b2","index":"2"})", "slice a1b2 -"},
      // An index is a whole number from 0: a fraction is no slice's place, nor 1 cut short.
      {R"({"slice":"a1b2","index":1.7})", "slice a1b2 -"},
      {R"({"slice":"a1b2","index":1e-1})", "slice a1b2 -"},
      {R"({"slice":"a1b2","index":-1})", "slice a1b2 -"},
      {R"({"slice":"a1b2","index":-0.5})", "slice a1b2 -"},
      {R"({"slice":"a1b2","index":true})", "slice a1b2 -"},
      {R"({"slice":"a1b2","index":[1]})", "slice a1b2 -"},
      {R"({"slice":"a1b2","index":4294967296})", "slice a1b2 -"},
      {R"({"slice":"a1b2","index":4294967295})", "slice a1b2 4294967295"},
      {R"({"slice":"a1b2","index":1e2})", "slice a1b2 100"},
      {R"({"slice":"a1b2","index":3.0})", "slice a1b2 3"},
      {R"({"slice":"a1b2","index":-0})", "slice a1b2 0"},
      {R"({"slice":7,"index":1})", "slice - 1"},
      {R"({"cmd":"open_file","slice":"a1b2","index":1})", "slice a1b2 1"},
      {"[1,2]", "slice - -"},
      {R"({"cmd":"open_file","args":{"path":"/a"}})", R"(call open_file {"path":"/a"})"},
      {R"({"cmd":"detect_browsers"})", "call detect_browsers {}"},
      {R"({"args":{}})", "error:malformed call"},
      {"", "error:malformed call"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(summary_of(text), expected) << text;
}

}  // namespace
}  // namespace doroze
