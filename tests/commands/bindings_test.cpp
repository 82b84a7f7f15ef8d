#include "commands/bindings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "commands/command_table.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

TEST(CommandTable, HoldsTheFortyTwoCommandsWithUniqueNamesOfNineToTwentyOneBytes) {
  std::set<std::string_view> names;
  for (const auto& spec : command_table()) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    EXPECT_GE(spec.name.size(), 9u);
    EXPECT_LE(spec.name.size(), 21u);
    EXPECT_EQ(find_command(spec.name), &spec);
  }
  EXPECT_EQ(names.size(), 42u);
}

TEST(CommandTable, EveryNamedTypeItMentionsIsDescribedOnce) {
  const InterfaceDescription described = describe_interface();
  const TypeCollection& types = described.types;
  EXPECT_EQ(types.types().size(), 35u);
  std::set<std::string> names;
  for (const auto& t : types.types()) EXPECT_TRUE(names.insert(t.name).second) << t.name;
  // Every reference names an entry of the collection, at any depth.
  std::function<void(const TypeRef&)> check = [&](const TypeRef& type) {
    if (type.kind == TypeRef::Kind::Named) {
      EXPECT_LT(type.named, types.types().size());
    }
    for (const TypeRef& inner : type.inner) check(inner);
  };
  EXPECT_EQ(described.commands.size(), command_table().size());
  for (const auto& command : described.commands) {
    for (const auto& arg : command.args) check(arg.type);
    check(command.result);
  }
  for (const auto& t : types.types()) {
    for (const auto& f : t.fields) check(f.type);
    for (const auto& v : t.variants) {
      for (const auto& f : v.fields) check(f.type);
    }
  }
}

TEST(Bindings, CommittedFrontEndBindingsMatchTheTable) {
  const std::string dir = std::string(DOROZE_SOURCE_DIR) + "/ui/src/lib/generated/";
  EXPECT_EQ(testing::read_file(dir + "types.ts"), generate_types_ts())
      << "run build/doroze-bindgen ui/src/lib/generated";
  EXPECT_EQ(testing::read_file(dir + "commands.ts"), generate_commands_ts())
      << "run build/doroze-bindgen ui/src/lib/generated";
}

TEST(Bindings, WrapperMethodsUseCamelCaseNamesAndWireKeys) {
  const std::string ts = generate_commands_ts();
  for (const char* expected :
       {"async openFile(path: string): Promise<CommandResult<ParsedContent>>",
        "return call(\"update_settings\", { newConfig });",
        "async exportEpub(path: string): Promise<CommandResult<string>>",
        "async exportHtml(path: string, themeJson?: string | null)",
        "return call(\"update_feed_defaults\", { refreshIntervalMinutes, retention });",
        "async openWelcome(): Promise<CommandResult<[string, ParsedContent]>>",
        "return call(\"list_feeds\");",
        "async getUnreadCounts(): Promise<CommandResult<Record<string, number>>>",
        "async getSidecar(path: string): Promise<CommandResult<Sidecar | null>>"}) {
    EXPECT_NE(ts.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
}  // namespace doroze
