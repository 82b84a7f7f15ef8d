/*
 * Drives the test host as a child process over loopback HTTP and checks how it admits requests,
 * dispatches commands and serves files. A command is posted to /__ipc/ under its percent-encoded
 * name with a JSON body; the outcome is read from the status, the X-Doroze-Reply header and the
 * body. The /__test/ addresses work on the host's service doubles: script queues their answers,
 * calls lists what they were asked. Each test first asserts that a port was announced, since
 * without one there is nothing to connect to.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <regex>

#include "helpers/temp_dir.hpp"
#include "support/identity.hpp"
#include "support/json.hpp"
#include "testhost/running_host.hpp"

namespace doroze {
namespace {

// GoogleTest builds a new fixture object for each TEST_F, so every test has its own folder and its
// own host process. The tests that count recorded calls exactly depend on this: calls or scripted
// answers left by another test would change their numbers.
class TestHost : public ::testing::Test {
 protected:
  testing::TempDir home_;
  // Must stay declared after home_: members are built in declaration order and destroyed in
  // reverse, so the folder exists before the host is started on it, and the host is stopped before
  // the folder object goes away.
  testing::RunningHost host_{home_.path()};
};

// One check covers both values: RunningHost sets port_ only when the whole first line matches its
// pattern, with a token of 64 lowercase hex digits, and sets token_ in the same step. On any other
// output the port stays 0 and the line is printed.
TEST_F(TestHost, AnnouncesItsLoopbackAddressAndToken) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
}

TEST_F(TestHost, RefusesEveryRequestWithoutTheToken) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  // This token has the length and the alphabet of an announced one, so a check of its form alone
  // would let it through and the 401 has to come from comparing its value.
  const httplib::Headers wrong = {{"X-Doroze-Token", std::string(64, '0')}};
  for (const char* path : {"/", "/index.html", "/__events", "/__test/calls", "/__asset/%2Fetc"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(client.Get(path)->status, 401);
    EXPECT_EQ(client.Get(path, wrong)->status, 401);
  }
  EXPECT_EQ(client.Post("/__ipc/plugin%3Aapp%7Cversion", "{}", "application/json")->status, 401);
  EXPECT_EQ(client.Post("/__test/emit", wrong, "{}", "application/json")->status, 401);
  // Login takes the token from the query instead of the header, and refuses a wrong or absent one
  // with 403, where the other addresses answer 401.
  EXPECT_EQ(client.Get(("/__login?token=" + std::string(64, 'a')).c_str())->status, 403);
  EXPECT_EQ(client.Get("/__login")->status, 403);
}

TEST_F(TestHost, LoginSetsTheCookieThatAdmitsThePage) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  auto login = client.Get(("/__login?token=" + host_.token_).c_str());
  ASSERT_EQ(login->status, 302);
  const std::string cookie = login->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  // Set-Cookie carries attributes after the first semicolon, while a Cookie request header holds
  // just the name=value pair, so the rest is cut off. The requests below send no token header: the
  // cookie alone must admit them.
  const httplib::Headers with_cookie = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
  auto page = client.Get("/", with_cookie);
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<title>Doroze</title>"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
            std::string::npos);
  // A front-end route without a file of its own lands on the start page.
  EXPECT_EQ(client.Get("/library/recent", with_cookie)->body, page->body);
}

TEST_F(TestHost, CallsGoThroughTheGateAndAnswerWithTheirReplyKind) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  struct Case {
    std::string name;
    std::string body;
    std::string kind;
    std::string reply;
  };
  // In the addresses %3A stands for a colon and %7C for a bar, so the first name is
  // plugin:app|version. Error replies are JSON strings, hence the quotes inside the expected text.
  // Two refusals are told apart: window|close is turned down by the ACL, while menu|append and
  // No_such are reported as not found.
  const std::vector<Case> cases = {
      {"plugin%3Aapp%7Cversion", "{}", "ok", "\"" + std::string(kAppVersion) + "\""},
      {"plugin%3Awindow%7Cclose", "{}", "error",
       "\"Command plugin:window|close not allowed by ACL\""},
      {"plugin%3Amenu%7Cappend", "{}", "error", "\"Command plugin:menu|append not found\""},
      {"No_such", "{}", "error", "\"Command No_such not found\""},
      {"plugin%3Awindow%7Cinner_size", "{}", "ok", R"({"width":500,"height":600})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply =
        client.Post(("/__ipc/" + c.name).c_str(), host_.with_token(), c.body, "application/json");
    // The result is empty when no response arrived; stopping here keeps the lines below from
    // reading a reply that does not exist.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->get_header_value("X-Doroze-Reply"), c.kind);
    EXPECT_EQ(reply->body, c.reply);
  }
}

// Framework calls whose arguments the command's table refuses are answered with the argument
// error before any service is asked (the doubles record nothing).
TEST_F(TestHost, MalformedFrameworkArgumentsAnswerTheCleanArgumentError) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  struct Case {
    std::string name;
    std::string body;
    std::string error;
  };
  // Builds the full error text around a reason. For key rid of the updater command it gives:
  // invalid args `rid` for command `plugin:updater|download_and_install`: invalid value: integer
  // `-1`, expected u32.
  const auto invalid = [](std::string_view key, std::string_view command, std::string_view why) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(why);
  };
  // The same envelope with the missing-key reason, so key and command each appear twice. Key y of
  // plugin:window|monitor_from_point gives: invalid args `y` for command
  // `plugin:window|monitor_from_point`: command plugin:window|monitor_from_point missing required
  // key y.
  const auto missing = [&](std::string_view key, std::string_view command) {
    return invalid(key, command,
                   "command " + std::string(command) + " missing required key " + std::string(key));
  };
  const std::string open = "plugin:dialog|open";
  // A fault deep inside an argument is reported under its top-level key: a wrong extensions value
  // within filters still names options. The last row sends an array as the body, which is valid
  // JSON but has no keys, so the answer is that event is missing.
  const std::vector<Case> cases = {
      {open, R"({"options":{"multiple":"yes"}})",
       invalid("options", open, "invalid type: string \"yes\", expected a boolean")},
      {open, R"({"options":{"filters":"html"}})",
       invalid("options", open, "invalid type: string \"html\", expected a sequence")},
      {open, R"({"options":{"filters":[{"name":"HTML","extensions":"html"}]}})",
       invalid("options", open, "invalid type: string \"html\", expected a sequence")},
      {open, R"({"options":{"filters":[{"name":"HTML"}]}})",
       invalid("options", open, "missing field `extensions`")},
      {open, R"({"options":{"filters":[5]}})",
       invalid("options", open, "invalid type: integer `5`, expected struct DialogFilter")},
      {open, R"({"options":"folders"})",
       invalid("options", open,
               "invalid type: string \"folders\", expected struct OpenDialogOptions")},
      {"plugin:dialog|save", R"({"options":{"defaultPath":7}})",
       invalid("options", "plugin:dialog|save", "invalid type: integer `7`, expected a string")},
      {"plugin:dialog|ask", R"({"title":"Sure?"})", missing("message", "plugin:dialog|ask")},
      {"plugin:dialog|message", R"({"message":"hi","okLabel":false})",
       invalid("okLabel", "plugin:dialog|message",
               "invalid type: boolean `false`, expected a string")},
      {"plugin:fs|write_text_file", R"({"path":"/tmp/x.html"})",
       missing("contents", "plugin:fs|write_text_file")},
      {"plugin:shell|open", R"({"path":5})",
       invalid("path", "plugin:shell|open", "invalid type: integer `5`, expected a string")},
      {"plugin:shell|open", R"({"path":"https://example.org","with":1})",
       invalid("with", "plugin:shell|open", "invalid type: integer `1`, expected a string")},
      {"plugin:updater|download_and_install", R"({"rid":-1})",
       invalid("rid", "plugin:updater|download_and_install",
               "invalid value: integer `-1`, expected u32")},
      {"plugin:window|set_size", R"({"width":"800","height":600})",
       invalid("width", "plugin:window|set_size", "invalid type: string \"800\", expected f64")},
      {"plugin:window|monitor_from_point", R"({"x":1})",
       missing("y", "plugin:window|monitor_from_point")},
      {"plugin:event|listen", R"({"event":5})",
       invalid("event", "plugin:event|listen", "invalid type: integer `5`, expected a string")},
      {"plugin:event|unlisten", R"({"event":"file_event"})",
       missing("eventId", "plugin:event|unlisten")},
      {"plugin:event|listen", "[]", missing("event", "plugin:event|listen")},
  };
  // Escapes just the colon and the bar, the two characters in these names that need it:
  // plugin:fs|write_text_file becomes plugin%3Afs%7Cwrite_text_file.
  const auto encoded = [](const std::string& name) {
    std::string out;
    for (const char c : name) out += c == ':' ? "%3A" : c == '|' ? "%7C" : std::string(1, c);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.body);
    auto reply = client.Post(("/__ipc/" + encoded(c.name)).c_str(), host_.with_token(), c.body,
                             "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->get_header_value("X-Doroze-Reply"), "error");
    // Dumping the text as JSON adds the outer quotes and escapes the inner ones, so a reason
    // containing "yes" is compared in the form it has on the wire.
    EXPECT_EQ(reply->body, Json(c.error).dump());
  }
  // A body that is not JSON carries no arguments by key.
  auto bytes =
      client.Post("/__ipc/plugin%3Ashell%7Copen", host_.with_token(), "https://a.b", "text/plain");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->body,
            Json(invalid("path", "plugin:shell|open",
                         "command plugin:shell|open expected a value for key path but the IPC "
                         "call used a bytes payload"))
                .dump());
  // Has to come after all the posts above: the empty list shows that none of them, the non-JSON
  // body included, got as far as a double.
  EXPECT_EQ(client.Get("/__test/calls", host_.with_token())->body, "[]");
}

TEST_F(TestHost, RepliesGoOutUncompressedToABrowserThatAcceptsCompression) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  // With decompression left on, the client could unpack a compressed body itself and the
  // comparison of the body below would not notice.
  client.set_decompress(false);
  httplib::Headers headers = host_.with_token();
  headers.emplace("Accept-Encoding", "gzip, deflate, br");
  auto reply =
      client.Post("/__ipc/plugin%3Awindow%7Cinner_size", headers, "{}", "application/json");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(reply->body, R"({"width":500,"height":600})");
}

TEST_F(TestHost, ScriptedDoublesAnswerAndRecordWhatTheyWereAsked) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  const auto post = [&](const char* path, const Json& body) {
    return client.Post(path, host_.with_token(), body.dump(), "application/json");
  };
  // Queues two answers for one service, a success and then a failure; they are handed out in that
  // order, one for each call.
  ASSERT_EQ(post("/__test/script", {{"service", "dialog.open"},
                                    {"answers", Json::array({{{"ok", Json::array({"/a", "/b"})}},
                                                             {{"error", "no display"}}})}})
                ->status,
            200);
  const Json open = {{"options", {{"directory", true}, {"multiple", true}}}};
  EXPECT_EQ(post("/__ipc/plugin%3Adialog%7Copen", open)->body, R"(["/a","/b"])");
  EXPECT_EQ(post("/__ipc/plugin%3Adialog%7Copen", open)->body, R"("no display")");
  // Both scripted answers are used up by now, so the double falls back to null. The shell call
  // below was given no script at all and answers null too.
  EXPECT_EQ(post("/__ipc/plugin%3Adialog%7Copen", open)->body, "null");
  EXPECT_EQ(post("/__ipc/plugin%3Ashell%7Copen", {{"path", "https://example.org/x"}})->body,
            "null");
  auto calls = parse_strict(client.Get("/__test/calls", host_.with_token())->body);
  ASSERT_TRUE(calls.ok());
  // Three dialog calls and one shell call make four, in the order they were made; the script
  // request itself is not recorded. In the last one the command's path argument reaches the
  // service under the name url.
  ASSERT_EQ(calls->size(), 4u);
  EXPECT_EQ((*calls)[0]["service"], "dialog.open");
  EXPECT_EQ((*calls)[0]["request"]["directory"], true);
  EXPECT_EQ((*calls)[3]["request"]["url"], "https://example.org/x");
}

// Revealing a document goes to the desktop's file manager, here the scripted double: the path
// reaches it as given, and its failure comes back under the command's own text.
TEST_F(TestHost, RevealAsksTheFileManagerDouble) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  const auto post = [&](const char* path, const Json& body) {
    return client.Post(path, host_.with_token(), body.dump(), "application/json");
  };
  ASSERT_EQ(post("/__test/script", {{"service", "file_manager.reveal"},
                                    {"answers", Json::array({{{"error", "no file manager"}}})}})
                ->status,
            200);
  // The space and the # would be altered or cut off if the path were handled as a URL on its way
  // to the file manager.
  const Json document = {{"path", "/docs/My notes/plan #1.md"}};
  auto refused = post("/__ipc/reveal_in_finder", document);
  EXPECT_NE(refused->status, 200);
  EXPECT_EQ(refused->body, R"("Failed to reveal in Explorer: no file manager")");
  // The single scripted failure has been spent, so the same request now succeeds.
  auto shown = post("/__ipc/reveal_in_finder", document);
  EXPECT_EQ(shown->status, 200);
  EXPECT_EQ(shown->body, "null");
  auto calls = parse_strict(client.Get("/__test/calls", host_.with_token())->body);
  ASSERT_TRUE(calls.ok());
  // The failed call is recorded as well as the successful one.
  ASSERT_EQ(calls->size(), 2u);
  for (const Json& call : *calls) {
    EXPECT_EQ(call["service"], "file_manager.reveal");
    EXPECT_EQ(call["request"]["path"], "/docs/My notes/plan #1.md");
  }
}

TEST_F(TestHost, ServesLocalImagesOnly) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  // Starts with the eight signature bytes of a PNG followed by plain text, so being served shows
  // that the signature is enough and the picture is not decoded.
  const auto image = home_.write("pictures/a cat.png", "\x89PNG\r\n\x1a\nfake");
  const auto text = home_.write("notes.txt", "secret");
  // Escapes every byte except letters, digits, hyphen, dot and underscore, slashes included:
  // /tmp/a cat.png becomes /__asset/%2Ftmp%2Fa%20cat.png. The unsigned type matters, as a negative
  // char is not valid input for isalnum and would print as more than two hex digits.
  const auto encode = [](const std::string& path) {
    std::string out = "/__asset/";
    for (const unsigned char c : path) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
        out.push_back(static_cast<char>(c));
      } else {
        // Room for the percent sign, two hex digits and the terminating NUL.
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        out += escape;
      }
    }
    return out;
  };
  auto served = client.Get(encode(image.string()).c_str(), host_.with_token());
  ASSERT_EQ(served->status, 200);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(served->body, "\x89PNG\r\n\x1a\nfake");
  EXPECT_EQ(client.Get(encode(text.string()).c_str(), host_.with_token())->status, 404);
  EXPECT_EQ(client.Get(encode(home_.path().string()).c_str(), host_.with_token())->status, 404);
  EXPECT_EQ(client.Get("/__asset/relative.png", host_.with_token())->status, 404);
  // Only the bytes and a path free of links make a picture: a link named as one (to a private
  // file or to a real picture), a linked folder on the way, and text named as one are refused.
  std::filesystem::create_symlink(text, home_.path() / "pictures/key.png");
  std::filesystem::create_symlink(home_.path() / "pictures", home_.path() / "linked");
  const auto named = home_.write("pictures/notes.png", "secret");
  for (const auto& refused :
       {home_.path() / "pictures/key.png", home_.path() / "linked/a cat.png", named}) {
    EXPECT_EQ(client.Get(encode(refused.string()).c_str(), host_.with_token())->status, 404)
        << refused;
  }
  // A decoded NUL would end the path early and pass the image type of what follows it.
  for (const std::string& path :
       {std::string("/__asset//etc/passwd%00.png"), encode(text.string()) + "%00.png"}) {
    auto refused = client.Get(path.c_str(), host_.with_token());
    EXPECT_EQ(refused->status, 404) << path;
    // The exact text tells this refusal from an ordinary 404 for a file that was not found or is
    // no picture.
    EXPECT_EQ(refused->body, "Invalid argument (os error 22)") << path;
  }
}

// An address whose decoded bytes are not UTF-8 names no file the page was shown: it is refused,
// never read with its bad bytes replaced, which would serve the file whose name has U+FFFD.
TEST_F(TestHost, AnAssetPathThatIsNotUtf8IsRefusedNotReadAsAnother) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  const std::string real = "\x89PNG\r\n\x1a\nreal";
  home_.write("pictures/a\xEF\xBF\xBD.png", real);
  // This file really exists under its invalid name, so the 404 for %FF.png below cannot be put
  // down to a missing file. Replacing the bad byte with U+FFFD would instead lead to the other
  // file, whose contents differ.
  home_.write("pictures/a\xFF.png", "\x89PNG\r\n\x1a\nbad");
  const std::string folder = "/__asset/" + home_.path().string() + "/pictures/a";
  const auto served = client.Get(folder + "%EF%BF%BD.png", host_.with_token());
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, real);
  // FF and FE do not occur in UTF-8 at all, and C0 80 is an overlong form of NUL, which strict
  // decoding rejects.
  for (const char* bad : {"%FF.png", "%FE%FF.png", "%C0%80.png"}) {
    const auto refused = client.Get(folder + bad, host_.with_token());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << bad;
    EXPECT_TRUE(refused->body.starts_with("not a path the page can name: ")) << refused->body;
  }
}

// Another port of 127.0.0.1 is the same site for the cookie; a name rebound to the loopback
// address is another host. Both are refused before the token is even looked at.
TEST_F(TestHost, RefusesRequestsFromAnotherOriginOrForAnotherHost) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  const std::string port = std::to_string(host_.port_);
  struct Case {
    std::string host;  // empty: the client's own
    std::string origin;
    int status;
  } cases[] = {
      {"", "", 200},
      {"", "http://127.0.0.1:" + port, 200},
      {"localhost:" + port, "http://localhost:" + port, 200},
      {"", "http://127.0.0.1:1", 403},
      {"", "http://localhost:" + port, 403},
      {"", "null", 403},
      {"rebound.example:" + port, "", 403},
      {"127.0.0.1:1", "", 403},
  };
  for (const Case& c : cases) {
    // Every case carries the valid token, so a 403 can come only from the host or the origin.
    httplib::Headers headers = host_.with_token();
    if (!c.host.empty()) headers.emplace("Host", c.host);
    // An empty origin sends no Origin header at all, which is accepted; the text null is a real
    // header value and is refused.
    if (!c.origin.empty()) headers.emplace("Origin", c.origin);
    auto answer = client.Post("/__ipc/plugin%3Aapp%7Cversion", headers, "{}", "application/json");
    ASSERT_TRUE(answer) << c.host << " " << c.origin;
    EXPECT_EQ(answer->status, c.status) << c.host << " " << c.origin;
    if (c.status == 403) {
      EXPECT_EQ(answer->body, "foreign origin");
    }
  }
}

// Arguments nested a million deep are answered with an error, and the host lives on.
TEST_F(TestHost, DeeplyNestedArgumentsAreAnsweredAndTheHostLivesOn) {
  ASSERT_NE(host_.port_, 0) << host_.first_line_;
  auto client = host_.client();
  // Two million bytes of balanced brackets, so the depth is the one thing wrong with the bodies
  // built from it.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  for (const std::string& body :
       {R"({"x":)" + deep + "}", R"({"new_config":{},"x":)" + deep + "}"}) {
    auto answer =
        client.Post("/__ipc/plugin%3Aapp%7Cversion", host_.with_token(), body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    // This answer is plain text without JSON quotes, unlike the command errors checked in the
    // tests above.
    EXPECT_EQ(answer->body, "the body is not JSON: nesting deeper than 128 levels");
  }
  // An ordinary call to the same process, made after both deep bodies, shows that it still runs
  // and answers.
  auto version =
      client.Post("/__ipc/plugin%3Aapp%7Cversion", host_.with_token(), "{}", "application/json");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
}

}  // namespace
}  // namespace doroze
