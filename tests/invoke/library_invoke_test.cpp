/*
 * Runs the library commands of doroze-invoke in separate processes and checks what one run leaves
 * for the next. The tests unset XDG_CONFIG_HOME and point HOME at a temporary folder, so the store
 * is found at .config/doroze/metadata.json below it. The first test follows one document through
 * opening, sidecar and folder scan; the second sets many processes on the same store file.
 */
#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"
#include "support/json.hpp"

namespace doroze {
namespace {

const std::string kInvoke = std::string(DOROZE_BINARY_DIR) + "/doroze-invoke";

// Each call is a process of its own, so the store and the sidecar go through their files.
TEST(LibraryInvoke, RecordsSidecarsAndScansPersistBetweenRuns) {
  testing::TempDir home;
  const auto doc = home.write("Documents/Raridar/plan.md", "# Plan\nSteps");
  // The JSON is put between single quotes for the shell, so the arguments must not contain a
  // single quote.
  const auto run = [&](const std::string& command, const Json& args) {
    return testing::run_command("env -u XDG_CONFIG_HOME HOME='" + home.path().string() + "' " +
                                kInvoke + " " + command + " '" + args.dump() + "'");
  };
  ASSERT_EQ(run("record_file_open", {{"path", doc.string()}}).status, 0);
  const auto recent = run("get_recent_files", {{"limit", 5}});
  ASSERT_EQ(recent.status, 0) << recent.err;
  const Json entries = Json::parse(recent.out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["path"], doc.string());
  EXPECT_EQ(entries[0]["open_count"], 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / ".config/doroze/metadata.json"));

  const Json sidecar = Json::parse(R"({"version": 1, "view": {"scroll_position": 0.5,
      "collapsed_keys": []}, "annotations": []})");
  ASSERT_EQ(run("save_sidecar", {{"path", doc.string()}, {"sidecar", sidecar}}).out, "null\n");
  EXPECT_EQ(
      Json::parse(run("get_sidecar", {{"path", doc.string()}}).out)["view"]["scroll_position"],
      0.5);

  const auto scanned = run("scan_directory", {{"path", doc.parent_path().string()}});
  ASSERT_EQ(scanned.status, 0) << scanned.err;
  // The whole line is compared, so key order and the closing newline count too. The preview drops
  // the heading mark of "# Plan" and keeps the line break as an escape.
  EXPECT_EQ(scanned.out, "[{\"name\":\"plan.md\",\"path\":\"" + doc.string() +
                             "\",\"is_dir\":false,\"children\":[],\"format_id\":\"markdown\","
                             "\"preview\":\"Plan\\nSteps\"}]\n");
}

// Thirty processes record at once; each change is applied to the file's current content under
// its lock, so all thirty are kept.
TEST(LibraryInvoke, ParallelProcessesLoseNoRecord) {
  testing::TempDir home;
  const std::string env = "env -u XDG_CONFIG_HOME HOME='" + home.path().string() + "' ";
  std::string script;
  // Each turn starts two background processes, one with a path of its own and one with the shared
  // path, which makes sixty in all.
  for (int i = 0; i < 30; ++i) {
    script += env + kInvoke + " record_file_open '{\"path\":\"/docs/" + std::to_string(i) +
              ".md\"}' >/dev/null &\n";
    script += env + kInvoke + " record_file_open '{\"path\":\"/docs/shared.md\"}' >/dev/null &\n";
  }
  // Without the wait the shell could end, and the file be read, while children are still saving.
  script += "wait\n";
  ASSERT_EQ(testing::run_command(script).status, 0);
  const Json saved = Json::parse(testing::read_file(home.path() / ".config/doroze/metadata.json"));
  // Thirty separate paths and the shared one make 31 records.
  EXPECT_EQ(saved.size(), 31u);
  EXPECT_EQ(saved["/docs/shared.md"]["open_count"], 30);
  EXPECT_EQ(saved["/docs/29.md"]["open_count"], 1);
}

}  // namespace
}  // namespace doroze
