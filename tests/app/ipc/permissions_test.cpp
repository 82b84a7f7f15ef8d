#include "app/ipc/permissions.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "app/ipc/call_router.hpp"
#include "app/ipc/wire.hpp"
#include "app/startup.hpp"
#include "commands/framework_table.hpp"
#include "helpers/temp_dir.hpp"
#include "support/identity.hpp"

namespace doroze {
namespace {

TEST(PermissionGate, DecidesCallsByNameWindowAndPage) {
  struct Case {
    std::string name;
    std::string window;
    bool local;
    std::optional<CallRoute> route;  // nothing: refused
  };
  const std::vector<Case> cases = {
      {"open_file", "main", true, CallRoute::kProgramCommand},
      {"open_file", "other", false, CallRoute::kProgramCommand},
      {"no_such_command", "main", true, CallRoute::kProgramCommand},
      {"plugin:window|set_size", "main", true, CallRoute::kPluginCommand},
      {"plugin:window|inner_size", "main", true, CallRoute::kPluginCommand},
      {"plugin:dialog|ask", "main", true, CallRoute::kPluginCommand},
      {"plugin:menu|append", "main", true, CallRoute::kPluginCommand},
      {"plugin:fs|write_text_file", "main", true, CallRoute::kPluginCommand},
      {"plugin:window-state|save_window_state", "main", true, CallRoute::kPluginCommand},
      {"plugin:window|close", "main", true, std::nullopt},
      {"plugin:window|set_title", "main", true, std::nullopt},
      {"plugin:fs|read_text_file", "main", true, std::nullopt},
      {"plugin:window|set_size", "main2", true, std::nullopt},
      {"plugin:window|set_size", "mainwindow", true, std::nullopt},
      {"plugin:window|set_size", "Main", true, std::nullopt},
      {"plugin:window|set_size", "", true, std::nullopt},
      {"plugin:window|set_size", "main", false, std::nullopt},
      {"plugin:shell", "main", true, std::nullopt},
  };
  const CommandGrantTable& table = CommandGrantTable::main_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " from " + c.window);
    CallerContext caller{.window_label = c.window,
                         .webview_label = c.window,
                         .local_page = c.local,
                         .page_url = c.local ? "" : "https://example.org/"};
    auto decision = check_call(table, c.name, caller);
    if (c.route) {
      ASSERT_TRUE(decision.ok()) << decision.error();
      EXPECT_EQ(*decision, *c.route);
    } else {
      ASSERT_FALSE(decision.ok());
      EXPECT_EQ(decision.error(), "Command " + c.name + " not allowed by ACL");
    }
  }
  EXPECT_EQ(table.allowed().size(), 107u);
}

TEST(PermissionGate, LabelPatterns) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"main", "main", true},
      {"main", "main-2", false},
      {"main", "mai", false},
      {"main*", "main-2", true},
      {"*", "", true},
      {"m?in", "main", true},
      {"*-view", "a-view", true},
      {"*-view", "a-vie", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
  };
  for (const auto& [pattern, label, expected] : cases) {
    EXPECT_EQ(label_matches(pattern, label), expected) << pattern << " ~ " << label;
  }
}

TEST(PermissionGate, AdmitsEveryFrameworkCommandTheProgramsAnswerForTheMainWindow) {
  const CommandGrantTable& table = CommandGrantTable::main_window();
  for (const CommandSpec& spec : framework_table()) {
    EXPECT_TRUE(check_call(table, spec.name, CallerContext{}).ok()) << spec.name;
  }
}

// Platform doubles with fixed answers that record what they were asked.
class RecordingPlatform : public PlatformServices {
 public:
  std::optional<std::string> save_answer;
  std::vector<std::string> opened;
  Result<std::optional<std::string>> save_dialog(const SaveDialogOptions&) override {
    return save_answer;
  }
  Result<void> open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
};

class RouterTest : public ::testing::Test {
 protected:
  RouterTest()
      : app_(build_application(
            {.events = std::make_shared<NullEventSink>(), .platform = platform_})),
        router_(CommandGrantTable::main_window(), *app_->dispatcher,
                make_framework_commands(platform_), app_->state->runtime) {}

  std::pair<bool, std::string> call(std::string name, Json args = Json::object(),
                                    CallerContext caller = {}) {
    std::promise<std::pair<bool, std::string>> answer;
    IncomingCall incoming{.name = std::move(name), .args = std::move(args), .window = nullptr};
    router_.route(std::move(incoming), caller, [&answer](Reply reply) {
      const EncodedReply encoded = encode_reply(std::move(reply));
      answer.set_value({encoded.ok, encoded.json});
    });
    return answer.get_future().get();
  }

  testing::ScopedHome home_;
  std::shared_ptr<RecordingPlatform> platform_ = std::make_shared<RecordingPlatform>();
  std::unique_ptr<Application> app_;
  CallRouter router_;
};

TEST_F(RouterTest, AnswersRefusalsAndUnknownCommandsWithTheirTexts) {
  using Answer = std::pair<bool, std::string>;
  EXPECT_EQ(call("plugin:window|close"),
            Answer(false, "\"Command plugin:window|close not allowed by ACL\""));
  EXPECT_EQ(call("plugin:menu|append"), Answer(false, "\"Command plugin:menu|append not found\""));
  EXPECT_EQ(call("Open_file"), Answer(false, "\"Command Open_file not found\""));
  EXPECT_EQ(call("plugin:app|version"), Answer(true, "\"" + std::string(kAppVersion) + "\""));
  EXPECT_EQ(call("plugin:app|version", Json::object(),
                 CallerContext{.window_label = "other",
                               .webview_label = "other",
                               .local_page = true,
                               .page_url = ""}),
            Answer(false, "\"Command plugin:app|version not allowed by ACL\""));
  // The window commands need the calling window.
  EXPECT_FALSE(call("plugin:window|center").first);
}

TEST_F(RouterTest, ShellOpenPassesOnlyAdmittedAddresses) {
  EXPECT_TRUE(call("plugin:shell|open", {{"path", "https://example.org/a"}}).first);
  EXPECT_FALSE(call("plugin:shell|open", {{"path", "file:///etc/passwd"}}).first);
  EXPECT_FALSE(call("plugin:shell|open", {{"path", "https://example.org"}, {"with", "sh"}}).first);
  // The system is handed the address as serialised.
  EXPECT_TRUE(call("plugin:shell|open", {{"path", "HTTP://%31%32%37.0.0.1/b"}}).first);
  EXPECT_EQ(platform_->opened,
            (std::vector<std::string>{"https://example.org/a", "http://127.0.0.1/b"}));
}

TEST_F(RouterTest, TextFileWriteReachesOnlyTheFileChosenInTheSaveDialog) {
  const std::string chosen = (home_.path() / "export.html").string();
  const std::string other = (home_.path() / "other.html").string();
  const Json write_chosen = {{"path", chosen}, {"contents", "<p>hi</p>"}};
  EXPECT_FALSE(call("plugin:fs|write_text_file", write_chosen).first);
  EXPECT_FALSE(std::filesystem::exists(chosen));

  platform_->save_answer = chosen;
  EXPECT_EQ(call("plugin:dialog|save", {{"options", {{"defaultPath", "export.html"}}}}),
            std::make_pair(true, Json(chosen).dump()));
  EXPECT_EQ(call("plugin:fs|write_text_file", write_chosen),
            std::make_pair(true, std::string("null")));
  std::ifstream in(chosen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<p>hi</p>");
  EXPECT_FALSE(call("plugin:fs|write_text_file", {{"path", other}, {"contents", "x"}}).first);
  EXPECT_FALSE(std::filesystem::exists(other));

  platform_->save_answer.reset();
  EXPECT_EQ(call("plugin:dialog|save"), std::make_pair(true, std::string("null")));
}

}  // namespace
}  // namespace doroze
