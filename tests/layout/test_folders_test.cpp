// The tests are laid out as the README's map says: each folder of tests/ is named after the
// folder of src/ whose code it tests, apart from the few the map names for what the tests share
// (helpers/, smoke/, layout/) and the fixture folders beside the tests that read them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace doroze {
namespace {

namespace fs = std::filesystem;

// A folder git would not keep (nothing in it but empty folders) is no part of the layout.
bool holds_a_file(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) return true;
  }
  return false;
}

TEST(TestFolders, EachIsNamedAfterTheSourceFolderItTestsOrIsOneTheMapNames) {
  const fs::path source(DOROZE_SOURCE_DIR);
  const std::set<std::string> shared = {"helpers", "smoke", "layout"};
  const std::set<std::string> fixture_names = {"fixtures", "corpus"};
  std::vector<std::string> strays;
  for (auto it = fs::recursive_directory_iterator(source / "tests");
       it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_directory()) continue;
    const fs::path relative = it->path().lexically_relative(source / "tests");
    const std::string name = relative.filename().string();
    if ((it.depth() == 0 && shared.contains(name)) || fixture_names.contains(name)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!fs::is_directory(source / "src" / relative) && holds_a_file(it->path())) {
      strays.push_back(relative.string());
    }
  }
  EXPECT_TRUE(strays.empty()) << "tests/" << (strays.empty() ? "" : strays.front())
                              << " names no folder of src/ (and " << strays.size()
                              << " in all); move its tests, or name it in the README's map and "
                                 "here";
}

}  // namespace
}  // namespace doroze
