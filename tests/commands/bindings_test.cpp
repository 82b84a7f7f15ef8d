/*
 * Holds the command table, the framework table and the TypeScript generated from them to fixed
 * counts, to each other and to the files committed under ui/src/lib/generated. Some tests compare
 * whole generated files, others search the generator's output for single lines, and one parses the
 * generated default settings back into a record. The tests share no state, but those that read
 * committed files find them through DOROZE_SOURCE_DIR, so the source tree has to be present when
 * they run.
 */
#include "commands/bindings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "commands/command_table.hpp"
#include "commands/framework_table.hpp"
#include "config/config.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

TEST(CommandTable, HoldsTheFortyTwoCommandsWithUniqueNamesOfNineToTwentyOneBytes) {
  std::set<std::string_view> names;
  for (const auto& spec : command_table()) {
    // insert().second is false for a name already in the set, so a duplicate is reported by its
    // name here and not only by the count below.
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    EXPECT_GE(spec.name.size(), 9u);
    EXPECT_LE(spec.name.size(), 21u);
    // Compares addresses, not contents: the lookup must return the table's own entry, so
    // command_table() has to give out the same storage on each call.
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
    // A named reference is an index into types(), so with 35 entries 34 is the last one accepted.
    if (type.kind == TypeRef::Kind::Named) {
      EXPECT_LT(type.named, types.types().size());
    }
    // The recursion reaches types nested inside others; it needs the std::function variable,
    // because a plain auto lambda could not name itself.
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

// The method name turns to camelCase (update_settings becomes updateSettings), while the string
// given to call() keeps the table's spelling. Arguments travel under their wire keys, and a
// command without arguments passes no object at all.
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

TEST(Bindings, EveryCommittedGeneratedFileIsWhatTheGeneratorWrites) {
  const std::string dir = std::string(DOROZE_SOURCE_DIR) + "/ui/src/lib/generated/";
  // Walks the generator's own list, so a newly generated file is compared without an edit here.
  for (const GeneratedFile& file : generated_files()) {
    EXPECT_EQ(testing::read_file(dir + std::string(file.name)), file.generate())
        << file.name << ": run build/doroze-bindgen ui/src/lib/generated";
  }
}

// A file the generator no longer writes would stay behind, importable and stale.
TEST(Bindings, TheGeneratedFolderHoldsOnlyWhatTheGeneratorWrites) {
  std::set<std::string> written;
  for (const GeneratedFile& file : generated_files()) written.insert(std::string(file.name));
  std::set<std::string> committed;
  // The iterator does not descend, but it does yield subfolders, so a folder placed here would
  // count as an extra name.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(DOROZE_SOURCE_DIR) +
                                                               "/ui/src/lib/generated")) {
    committed.insert(entry.path().filename().string());
  }
  // Set equality works both ways: a generated file that was never committed fails just as a
  // leftover one does.
  EXPECT_EQ(committed, written);
}

TEST(FrameworkTable, HoldsEachFullNameOnceAndTheBindingsCallItWithItsWireKeys) {
  std::set<std::string_view> names;
  for (const auto& spec : framework_table()) {
    EXPECT_TRUE(spec.name.starts_with("plugin:")) << spec.name;
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    EXPECT_EQ(find_framework_command(spec.name), &spec);
    EXPECT_TRUE(spec.states.empty()) << spec.name;
  }
  EXPECT_EQ(names.size(), 47u);
  // The name is one letter short of plugin:dialog|open; a lookup that accepted prefixes would find
  // that entry.
  EXPECT_EQ(find_framework_command("plugin:dialog|ope"), nullptr);
  const std::string ts = generate_framework_ts();
  // `with` is a reserved word in JavaScript, so the parameter is called with_ while the key sent
  // stays `with`.
  for (const char* expected :
       {"open(options?: OpenDialogOptions | null): Promise<string | string[] | null> {",
        "return invoke(\"plugin:dialog|open\", { options }) as Promise<string | string[] | null>;",
        "writeTextFile(path: string, contents: string): Promise<void> {",
        "return invoke(\"plugin:shell|open\", { path, with: with_ }) as Promise<void>;",
        "setSize(width: number, height: number): Promise<void> {",
        "return invoke(\"plugin:window|inner_size\") as Promise<PhysicalSize>;",
        "downloadAndInstall(rid: number): Promise<void> {", "    windowState: {",
        "return invoke(\"plugin:event|unlisten\", { event, eventId }) as Promise<void>;",
        "  defaultPath?: string;", "  workArea: WorkArea;", "  x: number;"}) {
    EXPECT_NE(ts.find(expected), std::string::npos) << expected;
  }
}

TEST(Bindings, ThePagesDefaultSettingsReadBackAsTheProgramsFreshRecord) {
  const std::string ts = generate_defaults_ts();
  const std::size_t start = ts.find("export const defaultSettings: DorozeConfig = ");
  ASSERT_NE(start, std::string::npos);
  // The declaration text matched above contains no brace, so the first one from its start opens
  // the object.
  const std::size_t value = ts.find('{', start);
  const std::size_t end = ts.rfind("};");
  ASSERT_NE(end, std::string::npos);
  // The length keeps the closing brace and drops the semicolon: with value at 50 and end at 90 it
  // is 41, covering 50 to 90. The literal must therefore stay text that read_json_text accepts.
  auto record = read_json_text<DorozeConfig>(std::string_view(ts).substr(value, end + 1 - value));
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(*record, fresh_config());
  // The members that may be absent are left out, as the page's readers take them as unset.
  for (const char* left_out : {"claude_docs_enabled", "claude_docs_sources", "sidebar_sections"}) {
    // Searches the whole generated text, so even a mention outside the object would fail.
    EXPECT_EQ(ts.find(left_out), std::string::npos) << left_out;
  }
}

}  // namespace
}  // namespace doroze
