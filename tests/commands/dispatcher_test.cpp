/*
 * Sends calls through Dispatcher by name, with JSON or raw bytes, and compares the encoded
 * answers. The fixture registers a small body for some commands and an AppState in which it sets
 * only the runtime; a call has its arguments decoded, then its required state looked up, and only
 * then reaches the body. The tests stop calls at each of these stages and compare the exact error
 * texts. The last test uses Runtime alone, without a dispatcher.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "app/ipc/wire.hpp"
#include "app/runtime/runtime.hpp"
#include "commands/bookmarks.hpp"
#include "commands/export.hpp"
#include "commands/files.hpp"
#include "commands/metadata.hpp"
#include "commands/settings.hpp"
#include "support/codec.hpp"

namespace doroze {
namespace {

struct Answer {
  bool ok = false;
  std::string json;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    // Only the runtime is set. Tests rely on the registry and metaStore being absent to see the
    // "state not managed" errors, so filling them in here would change those results.
    state_ = std::make_shared<AppState>();
    state_->runtime = std::make_shared<Runtime>();
    using namespace commands;
    // Bodies that answer what they were given, so the decoded arguments can be checked.
    routes_.add<OpenFile>([](const OpenFile& args, CommandContext&) -> Result<ParsedContent> {
      return ParsedContent(PlaintextContent{args.path, 0, ""});
    });
    routes_.add<ExportHtml>([](const ExportHtml& args, CommandContext&) -> Result<std::string> {
      // The answer is itself JSON text inside a string, which shows an unset theme as null.
      return to_compact(Json::array({args.path, to_json(args.theme_json)}));
    });
    routes_.add<GetRecentFiles>(
        [](const GetRecentFiles&, CommandContext&) -> Result<std::vector<LibraryEntry>> {
          return std::vector<LibraryEntry>{};
        });
    routes_.add<DetectBrowsers>(
        [](const DetectBrowsers&, CommandContext&) -> Result<std::vector<DetectedBrowser>> {
          return std::vector<DetectedBrowser>{};
        });
    routes_.add<SetVibrancy>(
        [](const SetVibrancy&, CommandContext&) -> Result<Unit> { return Unit{}; });
    routes_.add<ExportEpub>(
        [](const ExportEpub& args, CommandContext&) -> Result<std::string> { return args.path; });
    routes_.add<UpdateSettings>(
        [](const UpdateSettings&, CommandContext&) -> Result<Unit> { return Unit{}; });
    routes_.add<RevealInFinder>([](const RevealInFinder&, CommandContext&) -> Result<Unit> {
      return fail("body refused");
    });
    routes_.add<ExportDoroze>([](const ExportDoroze&, CommandContext&) -> Result<std::string> {
      throw std::runtime_error("exploded");
    });
  }

  Dispatcher dispatcher() {
    // The routes are copied, so a dispatcher keeps the set it was made with, while state_ is
    // shared with the fixture.
    return Dispatcher(std::make_shared<const CommandRoutes>(routes_), state_);
  }

  // Runs a call through the task path and waits for its single answer.
  std::optional<Answer> call(const std::string& name, std::variant<Json, RawBytes> args) {
    auto d = dispatcher();
    std::promise<Answer> answered;
    IncomingCall c{name, std::move(args), nullptr};
    // The callback borrows `answered`, which stays alive because this function waits on the future
    // below. A promise takes one value, so a second reply would throw.
    const bool handled = d.dispatch(std::move(c), [&](Reply reply) {
      const EncodedReply encoded = encode_reply(std::move(reply));
      answered.set_value({encoded.ok, encoded.json});
    });
    // Leaves before waiting, since a name that is not handled would leave the future without a
    // value. The empty result also keeps "not handled" apart from an error answer.
    if (!handled) return std::nullopt;
    return answered.get_future().get();
  }

  // For handled names only, as the answer is dereferenced. An error travels as a JSON string, so
  // parsing removes the quotes and escapes before the text is compared.
  std::string error_of(const std::string& name, Json args) {
    auto a = call(name, std::move(args));
    EXPECT_TRUE(a.has_value());
    EXPECT_FALSE(a->ok) << a->json;
    return Json::parse(a->json).get<std::string>();
  }

  CommandRoutes routes_;
  std::shared_ptr<AppState> state_;
};

TEST_F(DispatcherTest, OnlyExactNamesOfBuiltCommandsAreHandled) {
  // Besides near misses in case, spacing and spelling, the list has names of 8 and 22 bytes, just
  // outside the table's range of 9 to 21.
  const char* refused[] = {"Open_file",  "open_file ", " open_file", "open_fil",
                           "open_files", "",           "openfile",   "a_name_of_22_bytes_xxx",
                           "8_bytes_",   "list_feeds" /* in the table, body not built */};
  for (const char* name : refused) {
    EXPECT_FALSE(call(name, Json::object()).has_value()) << '"' << name << '"';
  }
  EXPECT_EQ(command_not_found_text("Open_file"), "Command Open_file not found");
  // Only being handled matters here: the answer itself is an error, because the registry is
  // absent.
  EXPECT_TRUE(call("open_file", Json{{"path", "/x"}}).has_value());
}

TEST_F(DispatcherTest, ArgumentErrorsNameTheKeyTheCommandAndTheReason) {
  struct Case {
    const char* command;
    Json args;
    std::string expected;
  };
  // An array has no keys, so it fails like an empty object. For a u32, 2.5 is a wrong type, while
  // -1 and 4294967296 (2^32, one past the largest u32) are wrong values. Keys must match the wire
  // spelling exactly: new_config and _path count as missing, and the error names the expected key.
  const Case cases[] = {
      {"open_file", Json::object(),
       "invalid args `path` for command `open_file`: command open_file missing required key path"},
      {"open_file", Json::array({"/x"}),
       "invalid args `path` for command `open_file`: command open_file missing required key path"},
      {"open_file", Json{{"path", 5}},
       "invalid args `path` for command `open_file`: invalid type: integer `5`, expected a string"},
      {"open_file", Json{{"path", nullptr}},
       "invalid args `path` for command `open_file`: invalid type: null, expected a string"},
      {"get_recent_files", Json{{"limit", -1}},
       "invalid args `limit` for command `get_recent_files`: invalid value: integer `-1`, "
       "expected u32"},
      {"get_recent_files", Json{{"limit", 2.5}},
       "invalid args `limit` for command `get_recent_files`: invalid type: floating point `2.5`, "
       "expected u32"},
      {"get_recent_files", Json{{"limit", 4294967296}},
       "invalid args `limit` for command `get_recent_files`: invalid value: integer "
       "`4294967296`, expected u32"},
      {"set_vibrancy", Json{{"enabled", "yes"}},
       "invalid args `enabled` for command `set_vibrancy`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"export_epub", Json{{"_path", "/x"}},
       "invalid args `path` for command `export_epub`: command export_epub missing required key "
       "path"},
      {"update_settings", Json{{"new_config", Json::object()}},
       "invalid args `newConfig` for command `update_settings`: command update_settings missing "
       "required key newConfig"},
      {"update_settings", Json{{"newConfig", 3}},
       "invalid args `newConfig` for command `update_settings`: invalid type: integer `3`, "
       "expected struct DorozeConfig"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.command, c.args), c.expected);
  // A feed command has no body yet; its arguments are decoded by the same rules.
  const CommandSpec& subscribe = *find_command("subscribe_feed");
  // Calls the table entry's decoder directly, since going through the dispatcher would stop at the
  // missing body.
  EXPECT_EQ(subscribe.decode(subscribe, Json{{"url", "u"}, {"count", 4294967296}}).error(),
            "invalid args `count` for command `subscribe_feed`: invalid value: integer "
            "`4294967296`, expected u32");
  EXPECT_TRUE(subscribe.decode(subscribe, Json{{"url", "u"}, {"count", nullptr}}).ok());
}

TEST_F(DispatcherTest, ArgumentsAreDecodedLeftToRightBeforeState) {
  // Both arguments wrong: the first one is reported.
  EXPECT_EQ(error_of("export_html", Json{{"path", 1}, {"themeJson", 2}}),
            "invalid args `path` for command `export_html`: invalid type: integer `1`, expected "
            "a string");
  // open_file needs the registry, which is not registered here.
  EXPECT_EQ(error_of("open_file", Json{{"path", "/x"}}),
            "state not managed for field `registry` on command `open_file`. You must call "
            "`.manage()` before using this command");
}

TEST_F(DispatcherTest, OptionalArgumentsMayBeMissingOrNullAndExtraMembersAreIgnored) {
  // In the third case theme_json is not the wire key, so it is ignored like any unknown member and
  // the theme stays null.
  for (Json args : {Json{{"path", "/a"}}, Json{{"path", "/a"}, {"themeJson", nullptr}},
                    Json{{"path", "/a"}, {"other", 1}, {"theme_json", "x"}}}) {
    auto a = call("export_html", args);
    ASSERT_TRUE(a && a->ok);
    // Parsing removes only the outer layer: the body returned a string, so the comparison is with
    // the text of an array, not with an array.
    EXPECT_EQ(Json::parse(a->json), R"(["/a",null])");
  }
  // A limit built as a signed integer is still a u32: decoding gets past it to the state.
  EXPECT_EQ(error_of("get_recent_files", Json{{"limit", 3}}),
            "state not managed for field `metaStore` on command `get_recent_files`. You must call "
            "`.manage()` before using this command");
  auto a = call("detect_browsers", Json{{"anything", 1}});
  ASSERT_TRUE(a && a->ok);
  EXPECT_EQ(a->json, "[]");
}

TEST_F(DispatcherTest, ABytesPayloadIsRefusedForCommandsWithArguments) {
  auto a = call("open_file", RawBytes{"raw"});
  ASSERT_TRUE(a && !a->ok);
  EXPECT_EQ(Json::parse(a->json),
            "invalid args `path` for command `open_file`: command open_file expected a value for "
            "key path but the IPC call used a bytes payload");
  // With no arguments to decode, the kind of payload does not matter and the body runs.
  auto b = call("detect_browsers", RawBytes{"raw"});
  ASSERT_TRUE(b && b->ok);
}

TEST_F(DispatcherTest, BodyErrorsAndExceptionsBecomeErrorRepliesAndTheProcessLivesOn) {
  // An error returned by a body passes through unchanged, while a thrown exception gets the
  // command's name in front of its text.
  EXPECT_EQ(error_of("reveal_in_finder", Json{{"path", "/x"}}), "body refused");
  EXPECT_EQ(error_of("export_doroze", Json{{"path", "/x"}}),
            "command export_doroze failed: exploded");
  auto a = call("open_file", Json{{"path", "/still-alive"}});
  // Any answer will do, as it shows that calls are still served after the exception; this one is
  // the missing registry error.
  ASSERT_TRUE(a);
}

TEST(Runtime, ABlockedTaskNeverDelaysAnother) {
  Runtime runtime;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> blocked{0};
  // More tasks than a pool sized to the cores could hold: 8 cores give 28. The added 4 keeps the
  // number above zero when hardware_concurrency() returns 0.
  const int many = 3 * static_cast<int>(std::thread::hardware_concurrency()) + 4;
  for (int i = 0; i < many; ++i) {
    runtime.spawn([&] {
      ++blocked;
      std::unique_lock<std::mutex> lock(m);
      // The predicate covers spurious wakeups and also tasks that start only after the release,
      // which then do not wait.
      cv.wait(lock, [&] { return release; });
    });
  }
  std::promise<void> quick;
  runtime.spawn([&] { quick.set_value(); });
  // The time limit turns a stuck runtime into a failure instead of a hang. EXPECT rather than
  // ASSERT lets the test go on to release the waiting tasks.
  EXPECT_EQ(quick.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  {
    // Setting the flag under the mutex keeps a task from missing the notification between testing
    // the flag and going to sleep.
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(runtime.blocking([] { return 42; }), 42);
}

}  // namespace
}  // namespace doroze
