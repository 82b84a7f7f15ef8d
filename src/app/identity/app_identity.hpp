#pragma once
// The program's fixed configuration: identity (support/identity.hpp, written by CMake), the main
// window, the updater. Built from constants only; nothing here is read from a file or changes
// while the program runs.

#include <cstdint>
#include <span>
#include <string_view>

#include "support/identity.hpp"

namespace doroze {

struct AppIdentity {
  std::string_view product_name = kProductName;
  std::string_view version = kAppVersion;
  std::string_view identifier = kAppIdentifier;
  std::string_view description = kAppDescription;
  std::string_view package_name = kPackageName;
  std::string_view company = kCompanyName;
};

struct MainWindowSettings {
  std::string_view label = "main";
  std::string_view title = kProductName;
  std::string_view start_page = "index.html";
  int32_t width = 500;  // inner size, logical pixels
  int32_t height = 600;
  // The smallest inner size the window takes: the page still draws a readable sheet in it (its
  // sidebars give way first) and scrolls onboarding.
  int32_t min_width = 480;
  int32_t min_height = 420;
  bool resizable = true;
  bool decorated = true;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool focus = true;
  bool zoom_hotkeys = false;
  bool private_browsing = false;
  bool file_drop = true;
};

struct UpdaterEndpoint {
  std::string_view endpoint = "https://update.vuro.app/api/update";
  // Base64 of the minisign public-key file; its secret key signs the update packages and is no
  // part of the program.
  std::string_view pubkey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEZEMTgxMzUwMTBGREZERjIKUldUeS9mMFFV"
      "Qk1ZL2JtNDF5YlBOa09MWjZFTnNHcVVVYndreXpoQmlOYmV6V0J0cElIaEFXMTEK";
};

// The application context the window program starts from.
struct AppContext {
  AppIdentity identity;
  MainWindowSettings window;
  UpdaterEndpoint updater;
  // 32 x 32 pixels, RGBA, 4,096 bytes; referred to in place.
  std::span<const uint8_t> window_icon;
};

AppContext generate_app_context();

// The window icon's pixels (32 x 32 RGBA).
std::span<const uint8_t> window_icon_rgba();

}  // namespace doroze
