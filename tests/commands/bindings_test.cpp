#include "commands/bindings.hpp"

#include <gtest/gtest.h>

#include <set>

#include "commands/command_table.hpp"
#include "commands/type_collection.hpp"
#include "support/temp_dir.hpp"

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

TEST(CommandTable, EveryNamedTypeItMentionsIsDescribed) {
  const TypeCollection types = describe_all_types();
  EXPECT_EQ(types.types().size(), 35u);
  std::set<std::string> names;
  for (const auto& t : types.types()) names.insert(t.name);
  for (const auto& spec : command_table()) {
    for (const auto& arg : spec.args) {
      for (const auto& n : named_types_in(arg.type)) EXPECT_TRUE(names.count(n)) << n;
    }
    for (const auto& n : named_types_in(spec.result)) EXPECT_TRUE(names.count(n)) << n;
  }
  for (const auto& t : types.types()) {
    for (const auto& f : t.fields) {
      for (const auto& n : named_types_in(f.type))
        EXPECT_TRUE(names.count(n)) << t.name << "." << n;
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
