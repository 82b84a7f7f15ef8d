#include "support/identity.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/identity/app_identity.hpp"

namespace doroze {
namespace {

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The identity is defined once; the program, the desktop entry and the icons all carry it.
TEST(Identity, TheProgramTheDesktopEntryAndTheIconsCarryTheSameIdentity) {
  const AppContext context = generate_app_context();
  EXPECT_EQ(context.identity.product_name, kProductName);
  EXPECT_EQ(context.identity.version, kAppVersion);
  EXPECT_EQ(context.identity.identifier, kAppIdentifier);
  EXPECT_EQ(context.window.title, kProductName);
  EXPECT_EQ(context.window_icon.size(), 32u * 32u * 4u);

  const std::filesystem::path entry =
      std::filesystem::path(DOROZE_BINARY_DIR) / (std::string(kAppIdentifier) + ".desktop");
  const std::string text = read_text(entry);
  ASSERT_FALSE(text.empty()) << entry;
  for (const std::string& line :
       {std::string("Name=") + kProductName, std::string("Comment=") + kAppDescription,
        std::string("Exec=") + kPackageName, std::string("Icon=") + kAppIdentifier,
        std::string("StartupWMClass=") + kAppIdentifier,
        std::string("X-AppVersion=") + kAppVersion}) {
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
  }
  for (const char* size : {"16x16", "32x32", "256x256", "512x512"}) {
    const auto icon = std::filesystem::path(DOROZE_SOURCE_DIR) / "packaging/icons/hicolor" / size /
                      "apps" / (std::string(kAppIdentifier) + ".png");
    EXPECT_TRUE(std::filesystem::is_regular_file(icon)) << icon;
  }
}

}  // namespace
}  // namespace doroze
