/*
 * Checks that programs find their loadable modules, both after a real install into a temporary
 * prefix and in the build tree. Candidate paths are computed from a program's folder, a symbol is
 * looked up in the module found there, and for the picture module that symbol is called to get its
 * table. The failure test starts from an empty folder and then plants a file that cannot be
 * loaded.
 */
#include "support/program_modules.hpp"

#include <gtest/gtest.h>

#include "feeds/fetch/http_module.hpp"
#include "feeds/images/picture_codec.hpp"
#include "helpers/temp_dir.hpp"

namespace doroze {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The picture module's table as opened for a program in `program_folder`.
Result<const feeds::PictureCodec*> picture_codec_for(const fs::path& program_folder) {
  // The symbol arrives without a type, so the cast below must match the signature the module
  // exports; the compiler cannot check it.
  auto entry =
      module_symbol_for(program_folder, feeds::kPictureModuleName, feeds::kPictureCodecSymbol);
  if (!entry) return std::move(entry).take_error();
  using Entry = const feeds::PictureCodec* (*)();
  return reinterpret_cast<Entry>(*entry)();
}

// The program's modules and the table each exports.
struct ModuleEntry {
  const char* name;
  const char* symbol;
};
// A module added here goes through the same install and lookup checks as the others.
constexpr ModuleEntry kModules[] = {{feeds::kPictureModuleName, feeds::kPictureCodecSymbol},
                                    {kHttpModuleName, kHttpModuleSymbol}};

TEST(ProgramModules, TheInstalledProgramFindsTheInstalledModulesAndTheBuildTreeItsOwn) {
  TempDir prefix;
  // Installing copies what is already built, so the build tree must be complete before this test
  // runs.
  const auto installed = testing::run_command("cmake --install '" + std::string(DOROZE_BINARY_DIR) +
                                              "' --prefix '" + prefix.path().string() + "'");
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  const fs::path bin = prefix.path() / "bin";
  ASSERT_TRUE(fs::exists(bin / "doroze"));
  for (const ModuleEntry& module : kModules) {
    const std::vector<fs::path> places = program_module_candidates(bin, module.name);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(places[0])) << places[0];
    // The second candidate lies directly in the program's folder, where an installed module must
    // not be.
    EXPECT_FALSE(fs::exists(places[1])) << "a module is installed apart from the programs";
    for (const fs::path& folder : {bin, fs::path(DOROZE_BINARY_DIR)}) {
      auto entry = module_symbol_for(folder, module.name, module.symbol);
      // The message is evaluated only on failure, so error() is not asked of a successful result.
      EXPECT_TRUE(entry.ok()) << folder << ": " << entry.error();
    }
  }
  for (const fs::path& folder : {bin, fs::path(DOROZE_BINARY_DIR)}) {
    auto codec = picture_codec_for(folder);
    ASSERT_TRUE(codec.ok()) << folder << ": " << codec.error();
    // A module built against another layout of the table would load and still fail here.
    EXPECT_EQ((*codec)->abi, feeds::kPictureCodecAbi);
  }
}

TEST(ProgramModules, AModuleMissingOrNotASharedObjectFailsNamingEachPlaceTried) {
  TempDir folder;
  const std::vector<fs::path> places =
      program_module_candidates(folder.path(), feeds::kPictureModuleName);
  auto missing = picture_codec_for(folder.path());
  ASSERT_FALSE(missing.ok());
  for (const fs::path& place : places)
    EXPECT_NE(missing.error().find(place.string() + ": not found"), std::string::npos)
        << missing.error();

  // Only the second place gets a file, so its message must change from "not found" to a loading
  // error.
  folder.write(places[1].filename().string(), "not a shared object");
  auto broken = picture_codec_for(folder.path());
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().find(places[1].string() + ": "), std::string::npos) << broken.error();
  EXPECT_EQ(broken.error().find(places[1].string() + ": not found"), std::string::npos);
}

}  // namespace
}  // namespace doroze
