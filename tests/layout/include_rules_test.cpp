// The arrows of the house point down (README, "Where things live"). The folder table
// (folder_table.txt beside this file) names every folder of src/ and what it may include; these
// tests hold the tree to it: every project include is allowed by its folder's line, every folder
// has a line, the table itself only points down, and a loadable module is reached through its
// interface header alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace doroze {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(DOROZE_SOURCE_DIR) / "src";

struct Row {
  std::string folder;  // under src/
  bool module = false;
  std::set<std::string> folders;  // folders it may include
  std::set<std::string> headers;  // single headers it may include
  std::size_t order = 0;          // its place in the table, bottom floor first
};

// The table's rows by folder. A line that starts with white space continues the one before.
std::map<std::string, Row> read_table(std::vector<std::string>& faults) {
  std::ifstream in(fs::path(DOROZE_SOURCE_DIR) / "tests/layout/folder_table.txt");
  if (!in) faults.push_back("tests/layout/folder_table.txt cannot be read");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if ((line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
      lines.back() += line;
    } else {
      lines.push_back(line);
    }
  }
  std::map<std::string, Row> rows;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    Row row;
    words >> row.folder;
    if (row.folder == "module") {
      row.module = true;
      words >> row.folder;
    }
    for (std::string entry; words >> entry;) {
      (entry.ends_with(".hpp") ? row.headers : row.folders).insert(entry);
    }
    row.order = rows.size();
    if (!rows.emplace(row.folder, row).second) faults.push_back(row.folder + " has two lines");
  }
  return rows;
}

std::string folder_of(const std::string& include) {
  const std::size_t slash = include.rfind('/');
  return slash == std::string::npos ? std::string() : include.substr(0, slash);
}

bool inside(const std::string& folder, const std::string& outer) {
  return folder == outer || folder.starts_with(outer + "/");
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
  return ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".in";
}

std::string relative_folder(const fs::path& path) {
  return fs::relative(path, kSource).generic_string();
}

TEST(IncludeRules, TheTableListsEachFolderOnceAndOnlyAboveWhatItMayInclude) {
  std::vector<std::string> faults;
  const auto rows = read_table(faults);
  for (const auto& [folder, row] : rows) {
    std::set<std::string> below = row.folders;
    for (const std::string& header : row.headers) below.insert(folder_of(header));
    for (const std::string& other : below) {
      const auto found = rows.find(other);
      if (found == rows.end()) {
        faults.push_back(folder + " may include " + other + ", which has no line");
      } else if (found->second.order >= row.order) {
        faults.push_back(folder + " may include " + other + ", which is not listed above it");
      } else if (found->second.module) {
        faults.push_back(folder + " may include the module " + other);
      }
    }
  }
  EXPECT_GT(rows.size(), 30u);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

TEST(IncludeRules, EveryFolderOfTheTreeHasALine) {
  std::vector<std::string> faults;
  const auto rows = read_table(faults);
  std::set<std::string> present;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    if (entry.is_regular_file()) present.insert(relative_folder(entry.path().parent_path()));
  }
  for (const std::string& folder : present) {
    if (!rows.contains(folder)) faults.push_back(folder + " is not in the folder table");
  }
  for (const auto& [folder, row] : rows) {
    if (!present.contains(folder)) faults.push_back(folder + " is in the table but holds no file");
  }
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

TEST(IncludeRules, EveryIncludeIsAllowedByItsFoldersLine) {
  std::vector<std::string> faults;
  const auto rows = read_table(faults);
  std::vector<std::string> modules;
  for (const auto& [folder, row] : rows) {
    if (row.module) modules.push_back(folder);
  }
  std::size_t checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    if (!entry.is_regular_file() || !is_source(entry.path())) continue;
    ++checked;
    const std::string file = fs::relative(entry.path(), kSource).generic_string();
    const std::string folder = relative_folder(entry.path().parent_path());
    const auto row = rows.find(folder);
    if (row == rows.end()) continue;  // reported by the test above
    for (const std::string& include : project_includes(entry.path())) {
      const std::string target = folder_of(include);
      const auto module = std::find_if(modules.begin(), modules.end(), [&](const auto& m) {
        return inside(target, m) && !inside(folder, m);
      });
      if (module != modules.end()) {
        faults.push_back(file + " includes " + include + " from outside the module " + *module);
      } else if (target != folder && !row->second.folders.contains(target) &&
                 !row->second.headers.contains(include)) {
        faults.push_back(file + " includes " + include + ", which " + folder + " may not");
      }
    }
  }
  EXPECT_GT(checked, 200u);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace doroze
