#include "platform/gtk/installed_faces.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace doroze::gtk {
namespace {

// The family the system draws "sans-serif" with: installed, whatever the machine has.
std::string some_installed_family() {
  using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
  const Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")),
                        &FcPatternDestroy);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  const Pattern match(FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
  FcChar8* name = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &name) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(name);
}

TEST(InstalledFaces, TellsAnInstalledFamilyFromAMissingOne) {
  const std::string installed = some_installed_family();
  ASSERT_FALSE(installed.empty()) << "the system has no fonts at all";
  EXPECT_TRUE(face_installed(installed));
  EXPECT_FALSE(face_installed("Doroze No Such Face"));
  EXPECT_FALSE(face_installed(""));
  // A family name with a comma or a quote is one name, not a list or a pattern.
  EXPECT_FALSE(face_installed(installed + ",Doroze No Such Face"));
}

TEST(InstalledFaces, TheStyleSetsEachStackWithAMissingFaceToItsGenericFamily) {
  const std::string sheet = stacks_without_missing_faces();
  struct Stack {
    const char* face;
    const char* rule;
  };
  bool any_missing = false;
  for (const Stack& stack : {Stack{"Newsreader", "--font-serif: serif !important;"},
                             Stack{"Inter", "--font-sans: sans-serif !important;"},
                             Stack{"JetBrains Mono", "--font-mono: monospace !important;"}}) {
    const bool missing = !face_installed(stack.face);
    any_missing = any_missing || missing;
    EXPECT_EQ(sheet.find(stack.rule) != std::string::npos, missing) << stack.face;
  }
  // The display face can come from the web: its stack is the page's own.
  EXPECT_EQ(sheet.find("--font-display"), std::string::npos);
  if (any_missing) {
    EXPECT_EQ(sheet.rfind(":root { ", 0), 0u);
    EXPECT_EQ(sheet.back(), '}');
  } else {
    EXPECT_TRUE(sheet.empty());
  }
}

}  // namespace
}  // namespace doroze::gtk
