// The arrows of the house point down (README, "Where things live"): a folder includes only the
// folders below it. This reads every source under src/ and checks its project includes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace doroze {
namespace {

namespace fs = std::filesystem;

struct Rule {
  std::string folder;                  // under src/
  std::vector<std::string> forbidden;  // include prefixes it must not use
  std::vector<std::string> allowed;    // exact includes admitted all the same
};

const std::vector<std::string> kAboveSubsystems = {"commands/", "app/",    "platform/",
                                                   "testhost/", "invoke/", "bindgen/"};

const std::vector<Rule> kRules = {
    {"support",
     {"formats/", "config/", "metadata/", "sidecar/", "tree/", "bookmarks/", "feeds/", "commands/",
      "app/", "platform/", "testhost/", "invoke/"},
     {}},
    {"formats", kAboveSubsystems, {}},
    {"config", kAboveSubsystems, {}},
    {"metadata", kAboveSubsystems, {}},
    {"sidecar", kAboveSubsystems, {}},
    {"tree", kAboveSubsystems, {}},
    {"bookmarks", kAboveSubsystems, {}},
    {"feeds", kAboveSubsystems, {}},
    {"commands", {"app/", "platform/gtk/", "testhost/", "invoke/"}, {}},
    {"app", {"platform/gtk/", "testhost/", "invoke/"}, {}},
    {"testhost", {"platform/gtk/", "invoke/"}, {}},
    {"invoke", {"platform/gtk/", "testhost/"}, {}},
};

// The interfaces in platform/ (not its gtk/ implementation) sit below the commands.
bool interface_breaks_rule(const std::string& include) {
  return !include.starts_with("support/") &&
         !(include.starts_with("platform/") && !include.starts_with("platform/gtk/"));
}

std::vector<std::string> project_includes(const fs::path& file) {
  static const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
  std::vector<std::string> found;
  std::ifstream in(file);
  std::smatch match;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, match, include)) found.push_back(match[1]);
  }
  return found;
}

bool is_source(const fs::path& file) {
  const auto ext = file.extension();
  return ext == ".cpp" || ext == ".hpp" || ext == ".in";
}

TEST(IncludeRules, EveryFolderIncludesOnlyTheFoldersBelowIt) {
  const fs::path src = fs::path(DOROZE_SOURCE_DIR) / "src";
  std::size_t checked = 0;
  for (const Rule& rule : kRules) {
    if (!fs::exists(src / rule.folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(src / rule.folder)) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      ++checked;
      for (const std::string& include : project_includes(entry.path())) {
        bool admitted = false;
        for (const std::string& exact : rule.allowed) admitted = admitted || include == exact;
        if (admitted) continue;
        for (const std::string& prefix : rule.forbidden) {
          EXPECT_FALSE(include.starts_with(prefix))
              << fs::relative(entry.path(), src).string() << " includes " << include;
        }
      }
    }
  }
  for (const auto& entry : fs::directory_iterator(src / "platform")) {
    if (!entry.is_regular_file() || !is_source(entry.path())) continue;
    ++checked;
    for (const std::string& include : project_includes(entry.path())) {
      EXPECT_FALSE(interface_breaks_rule(include))
          << fs::relative(entry.path(), src).string() << " includes " << include;
    }
  }
  EXPECT_GT(checked, 100u);
}

}  // namespace
}  // namespace doroze
