/*
 * Sends settings, format, window and document-detection commands to the application and checks the
 * JSON answers, the error texts and the settings file left on disk. The first half builds an
 * Application in the test process and hands requests to its dispatcher, with a recording window
 * standing in for a real one. The second half starts the doroze-invoke program once per command,
 * so state passes between calls through the file alone. Both halves run the commands under a
 * temporary home folder, because the settings path and the default library folder are derived from
 * HOME.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/ipc/wire.hpp"
#include "app/startup.hpp"
#include "config/config.hpp"
#include "config/config_file.hpp"
#include "helpers/temp_dir.hpp"
#include "support/folders.hpp"
#include "support/guarded.hpp"

namespace doroze {
namespace {
namespace fs = std::filesystem;

// Both outcomes are held as parsed JSON, so a test compares an error text with `value` the same
// way as a result.
struct Answer {
  bool ok = false;
  Json value;  // the answer, or the error text as a JSON string
};

// The setters hold the mutex while they record, but tests read the public vectors without it, so a
// test has to look at them after its calls have been answered.
class FakeWindow : public NativeWindow {
 public:
  Result<void> set_theme(bool dark) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked before the value is recorded, so a refused theme leaves no trace in `themes`.
    // set_vibrancy does not look at `refusal`.
    if (!refusal.empty()) return fail(refusal);
    themes.push_back(dark);
    return {};
  }
  Result<void> set_vibrancy(bool enabled) override {
    std::lock_guard<std::mutex> lock(mutex_);
    vibrancy.push_back(enabled);
    return {};
  }
  std::vector<bool> themes;
  std::vector<bool> vibrancy;
  std::string refusal;

 private:
  std::mutex mutex_;
};

class SettingsCommands : public ::testing::Test {
 protected:
  // The callback writes into a local by reference, so this depends on run_now having replied
  // before it returns. The reply is encoded and parsed again, so tests see what the JSON text
  // carries rather than the C++ value behind it.
  Answer call(const std::string& name, Json args = Json::object()) {
    Answer answer;
    app_->dispatcher->run_now({name, std::move(args), window_}, [&](Reply reply) {
      const EncodedReply encoded = encode_reply(std::move(reply));
      answer = {encoded.ok, Json::parse(encoded.json)};
    });
    return answer;
  }

  Answer update(const Json& record) { return call("update_settings", {{"newConfig", record}}); }

  // A failed command is recorded here but does not stop the test; the caller then gets the error
  // text in place of a record.
  Json current() {
    const Answer a = call("get_settings");
    EXPECT_TRUE(a.ok) << a.value.dump();
    return a.value;
  }

  // Member order matters: home_ has to come before app_, because build_application reads the
  // settings file and must look in the temporary folder. Destruction runs the other way round, so
  // the application goes first.
  testing::ScopedHome home_;
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  std::unique_ptr<Application> app_ = build_application();
};

// Differs from the defaults in three places, so a test can tell a stored record from a fallback.
// The default library folder comes from HOME, so two calls agree as long as HOME stays the same
// between them.
Json edited_defaults() {
  Json record = to_json(default_config());
  record["onboarded"] = true;
  record["appearance"]["theme"] = "night";
  record["directories"].push_back({{"path", "/srv/notes"}, {"enabled_formats", {"markdown"}}});
  return record;
}

TEST_F(SettingsCommands, StartUpTakesTheSettingsFileAndItsFoldersBecomeTheWatchList) {
  DorozeConfig stored = default_config();
  // Listed out of alphabetical order, so a watch list that had been sorted would not match.
  stored.directories = {{"/srv/b", std::nullopt}, {"/srv/a", std::nullopt}};
  ASSERT_TRUE(save_config(stored).ok());
  // The fixture's app_ was built before this file existed, so a second application is needed to
  // see it read at start-up.
  auto app = build_application();
  EXPECT_EQ(app->watch_list, (std::vector<fs::path>{"/srv/b", "/srv/a"}));
  // The watch list of an earlier start does not follow the file.
  EXPECT_EQ(app_->watch_list, std::vector<fs::path>{default_library_dir()});
}

TEST_F(SettingsCommands, GetSettingsAnswersTheWholeRecordInDeclarationOrder) {
  const Answer a = call("get_settings");
  ASSERT_TRUE(a.ok);
  // Comparing text instead of Json values also pins the order of the keys and the spelling of
  // numbers such as 0.8.
  EXPECT_EQ(a.value.dump(), to_compact(to_json(default_config())));
}

TEST_F(SettingsCommands, UpdateSettingsReplacesTheRecordAndSavesIt) {
  const Answer a = update(edited_defaults());
  ASSERT_TRUE(a.ok) << a.value.dump();
  EXPECT_TRUE(a.value.is_null());
  EXPECT_EQ(current(), edited_defaults());
  EXPECT_EQ(testing::read_file(config_path()), to_pretty(edited_defaults()));
}

TEST_F(SettingsCommands, LeftOutFieldsTakeTheirDefaultsNotTheirOldValues) {
  Json first = edited_defaults();
  // These three values differ from their defaults (false, 10 and 0.8). An update that merged the
  // second record into the first would keep them and fail the comparisons at the end.
  first["claude_docs_enabled"] = true;
  first["layout"]["sheet_radius"] = 20;
  first["appearance"]["board_opacity"] = 0.25;
  ASSERT_TRUE(update(first).ok);

  Json second = edited_defaults();
  second.erase("claude_docs_enabled");
  second.erase("sidebar_sections");
  second["layout"].erase("sheet_radius");
  second["appearance"].erase("board_opacity");
  // An unknown key is no error. It is dropped, which is why the stored record still equals
  // edited_defaults.
  second["unknown"] = {1, 2};
  ASSERT_TRUE(update(second).ok);

  const Json now = current();
  EXPECT_EQ(now, edited_defaults());
  EXPECT_EQ(Json::parse(testing::read_file(config_path())), edited_defaults());
}

TEST_F(SettingsCommands, ARefusedRecordChangesNeitherMemoryNorFile) {
  // With something other than the defaults stored first, the final checks also notice a refused
  // update that resets the record to the defaults.
  ASSERT_TRUE(update(edited_defaults()).ok);
  const std::string file_before = testing::read_file(config_path());

  Json no_layout = to_json(default_config());
  no_layout.erase("layout");
  Json big_font = to_json(default_config());
  // 70000 does not fit in a u16, whose largest value is 65535.
  big_font["appearance"]["font_size"] = 70000;
  const std::pair<Json, std::string> cases[] = {
      {{{"newConfig", no_layout}},
       "invalid args `newConfig` for command `update_settings`: missing field `layout`"},
      {{{"newConfig", big_font}},
       "invalid args `newConfig` for command `update_settings`: invalid value: integer `70000`, "
       "expected u16"},
      {{{"new_config", edited_defaults()}},
       "invalid args `newConfig` for command `update_settings`: command update_settings missing "
       "required key newConfig"},
  };
  // The third case spells the key `new_config`. Argument names are matched exactly, so `newConfig`
  // counts as missing.
  for (const auto& [args, text] : cases) {
    const Answer a = call("update_settings", args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, text);
  }
  EXPECT_EQ(current(), edited_defaults());
  EXPECT_EQ(testing::read_file(config_path()), file_before);
}

TEST_F(SettingsCommands, AFailedSaveIsReportedAndLeavesTheRecordAsItWas) {
  // A plain file named .config keeps the folders below it from being created. app_ already exists
  // at this point, so the obstacle is met by the save and not by start-up.
  std::ofstream(home_.path() / ".config") << "a file where the settings folder should go";
  const Answer a = update(edited_defaults());
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(a.value.get<std::string>().starts_with("Failed to create config dir: "))
      << a.value.dump();
  // After a failed save, memory must not hold a record that the disk lacks, or the change would
  // silently vanish at the next start.
  EXPECT_EQ(current(), to_json(default_config()));
}

TEST_F(SettingsCommands, APoisonedLockFailsBothCommandsFromThenOn) {
  {
    auto lock = app_->state->managed.config->lock();
    ASSERT_TRUE(lock.ok());
    try {
      // Moving the guard into the try block makes it die while the exception unwinds the stack,
      // which poisons the lock. Left in `lock`, which outlives the try block, it would be released
      // normally after the catch.
      const auto held = std::move(*lock);
      throw std::runtime_error("a task failed while holding the settings");
    } catch (const std::runtime_error&) {
    }
  }
  // The second round shows that reporting the poisoned lock does not clear it.
  for (int i = 0; i < 2; ++i) {
    for (const Answer& a : {call("get_settings"), update(edited_defaults())}) {
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.value, "poisoned lock: another task failed inside");
    }
  }
  EXPECT_FALSE(fs::exists(config_path()));
}

TEST_F(SettingsCommands, ConcurrentUpdatesLeaveTheLastRecordInMemoryAndInTheFile) {
  // The callbacks refer to elements of this vector, so its size is fixed before the first
  // dispatch; growing it would move the promises. The index is captured by value because the loop
  // variable changes while requests are pending.
  std::vector<std::promise<bool>> done(16);
  for (std::size_t i = 0; i < done.size(); ++i) {
    Json record = to_json(default_config());
    // Sizes 10 to 25 make the sixteen records distinct, so a file and a memory from different
    // updates cannot compare equal.
    record["appearance"]["font_size"] = 10 + i;
    const bool handled =
        app_->dispatcher->dispatch({"update_settings", Json{{"newConfig", record}}, nullptr},
                                   [&, i](Reply reply) { done[i].set_value(reply.ok()); });
    ASSERT_TRUE(handled);
  }
  // Waiting for the sixteen replies means the file is read after the last save, and `done`
  // outlives the callbacks that use it.
  for (auto& d : done) EXPECT_TRUE(d.get_future().get());
  // Which update comes last is left open. Memory and file must agree on it, which would fail if
  // another update could slip in between saving a record and storing it.
  EXPECT_EQ(Json::parse(testing::read_file(config_path())), current());
}

TEST_F(SettingsCommands, ListFormatsAnswersOneRowPerHandlerInRegistryOrder) {
  const Answer first = call("list_formats");
  ASSERT_TRUE(first.ok) << first.value.dump();
  ASSERT_EQ(first.value.size(), 8u);
  std::vector<std::string> ids;
  for (const Json& row : first.value) {
    EXPECT_EQ(row.size(), 4u);
    EXPECT_TRUE(row["name"].is_string() && row["icon"].is_string());
    EXPECT_FALSE(row["extensions"].empty());
    ids.push_back(row["id"].get<std::string>());
  }
  // The default global format list is the registry's, in the same order.
  EXPECT_EQ(ids, all_format_ids());
  EXPECT_EQ(first.value.dump(), call("list_formats").value.dump());
}

TEST_F(SettingsCommands, WindowThemeIsLightOnlyForTheExactWordLight) {
  // The flag handed to the window means dark, so the exact word `light` gives false, while `Light`
  // and even `system` give true.
  for (const char* mode : {"light", "Light", "LIGHT", "dark", "system", ""}) {
    const Answer a = call("set_window_theme", {{"mode", mode}});
    EXPECT_TRUE(a.ok) << mode;
    EXPECT_TRUE(a.value.is_null()) << mode;
  }
  EXPECT_EQ(window_->themes, (std::vector<bool>{false, true, true, true, true, true}));
}

TEST_F(SettingsCommands, WindowThemeReportsWhatTheWindowRefusesAndBadArguments) {
  window_->refusal = "the window is gone";
  EXPECT_EQ(call("set_window_theme", {{"mode", "dark"}}).value, "the window is gone");
  // The refusal is still set here, so getting the argument error instead of the window's text
  // shows that the type is checked before the window is asked.
  const Answer wrong = call("set_window_theme", {{"mode", 1}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.value,
            "invalid args `mode` for command `set_window_theme`: invalid type: integer `1`, "
            "expected a string");
  EXPECT_TRUE(window_->themes.empty());
}

TEST_F(SettingsCommands, VibrancyAnswersNullAndTouchesNothing) {
  for (const bool on : {true, false}) {
    const Answer a = call("set_vibrancy", {{"enabled", on}});
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(a.value.is_null());
  }
  const Answer wrong = call("set_vibrancy", {{"enabled", "yes"}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.value,
            "invalid args `enabled` for command `set_vibrancy`: invalid type: string \"yes\", "
            "expected a boolean");
  // The argument is validated, yet neither valid call reached the window's set_vibrancy.
  EXPECT_TRUE(window_->vibrancy.empty());
  EXPECT_FALSE(fs::exists(config_path()));
}

// ---- Through the command-line tool, one process per call, as a restart would see it ----------

const std::string kInvoke = std::string(DOROZE_BINARY_DIR) + "/doroze-invoke";

// Inside single quotes a POSIX shell takes characters literally, so the quote itself is the one
// character to treat: close the string, add an escaped quote, open it again. `ana's` becomes
// `'ana'\''s'`.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// XDG_CONFIG_HOME is removed because it would take precedence over HOME and lead the child to a
// different settings folder. `command` goes into the shell line unquoted, so it must be a plain
// word.
testing::CommandOutput invoke(const fs::path& home, const std::string& command,
                              const std::string& args = "") {
  std::string line =
      "env -u XDG_CONFIG_HOME HOME=" + shell_quote(home.string()) + " " + kInvoke + " " + command;
  if (!args.empty()) line += " " + shell_quote(args);
  return testing::run_command(line);
}

TEST(SettingsInvoke, UpdateThenGetRoundTripsAcrossProcesses) {
  testing::TempDir home;
  Json record = edited_defaults();
  // The apostrophe has to survive the shell quoting as well as the JSON.
  record["directories"][0]["path"] = "/home/ana's notes";
  // 0.3 has no exact 32-bit form; widened to a double it would print as 0.30000001192..., so the
  // text comparisons below need the shortest decimal.
  record["appearance"]["board_opacity"] = 0.3;
  record["layout"]["island_position"] = "Top";
  record["extra"] = "dropped";

  auto updated = invoke(home.path(), "update_settings", Json{{"newConfig", record}}.dump());
  ASSERT_EQ(updated.status, 0) << updated.err;
  EXPECT_EQ(updated.out, "null\n");

  record.erase("extra");
  auto got = invoke(home.path(), "get_settings");
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, to_compact(record) + "\n");
  EXPECT_EQ(testing::read_file(home.path() / ".config/doroze/config.json"), to_pretty(record));
}

TEST(SettingsInvoke, ARefusedUpdateExitsOneAndLeavesNoFile) {
  testing::TempDir home;
  Json record = to_json(default_config());
  // Variant names are case-sensitive: `top` is refused where `Top` was accepted above.
  record["layout"]["island_position"] = "top";
  auto r = invoke(home.path(), "update_settings", Json{{"newConfig", record}}.dump());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "invalid args `newConfig` for command `update_settings`: unknown variant `top`, "
            "expected `Top` or `Bottom`\n");
  // The record is refused before the save begins, so not even the parent folder appears.
  EXPECT_FALSE(fs::exists(home.path() / ".config"));
}

TEST(SettingsInvoke, AnInvalidFileStartsWithDefaultsAndIsKeptAsideByTheFirstUpdate) {
  testing::TempDir home;
  // The leading byte-order mark makes the file invalid, so the program has to start from the
  // defaults.
  const fs::path file = home.write(".config/doroze/config.json", "\xEF\xBB\xBF{}");
  auto got = invoke(home.path(), "get_settings");
  ASSERT_EQ(got.status, 0) << got.err;
  // The default folder is worked out in the child from the HOME it was given, so it lies under the
  // temporary folder.
  EXPECT_EQ(Json::parse(got.out)["directories"][0]["path"],
            (home.path() / "Documents/Raridar").string());

  auto updated =
      invoke(home.path(), "update_settings", Json{{"newConfig", edited_defaults()}}.dump());
  ASSERT_EQ(updated.status, 0) << updated.err;
  EXPECT_NE(updated.err.find("config.json.invalid-"), std::string::npos) << updated.err;
  EXPECT_EQ(testing::read_file(file), to_pretty(edited_defaults()));
}

TEST(SettingsInvoke, DetectClaudeDocsReportsTheHomeFolder) {
  testing::TempDir home;
  home.write(".claude/plans/plan.md", "# plan");
  home.write(".claude/projects/-Users-ana-code-atlas/memory/m.md", "x");
  auto r = invoke(home.path(), "detect_claude_docs");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string claude = (home.path() / ".claude").string();
  // The folder is pasted into the JSON text without escaping, which works for paths free of quotes
  // and backslashes.
  EXPECT_EQ(
      Json::parse(r.out),
      Json::parse(R"({"available": true, "plans_path": ")" + claude +
                  R"(/plans", "plans_count": 1, "memories": [{"name": "code/atlas", "path": ")" +
                  claude + R"(/projects/-Users-ana-code-atlas/memory", "doc_count": 1}]})"));
}

}  // namespace
}  // namespace doroze
