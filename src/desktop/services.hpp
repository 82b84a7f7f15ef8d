#pragma once
// Platform services the page reaches through the framework commands ("plugin:...") and the
// commands that hand work to the desktop: dialogs, shell open, reveal in the file manager,
// process restart, the updater. The window program implements them with the
// desktop; the test host with scriptable doubles. Every default answers that the service is
// not available, so a program provides only what it has.

#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

struct SaveDialogOptions {
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

// An update the service offers: shown to the user by `version`, installed by `id`.
struct UpdateOffer {
  std::uint32_t id = 0;
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
};

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  // The chosen paths; nothing when the user cancelled.
  virtual Result<std::optional<std::vector<std::string>>> open_dialog(const OpenDialogOptions&) {
    return fail("dialogs are not available");
  }
  virtual Result<std::optional<std::string>> save_dialog(const SaveDialogOptions&) {
    return fail("dialogs are not available");
  }
  // Message, ask and confirm dialogs: kind is "message", "ask" or "confirm"; true for yes/ok.
  virtual Result<bool> message_dialog(std::string_view /*kind*/, const Json& /*options*/) {
    return fail("dialogs are not available");
  }
  // Opens an address with the system's default handler (the caller has checked the address).
  virtual Result<void> open_url(const std::string& /*url*/) {
    return fail("opening with the system is not available");
  }
  // Shows the file at `path` selected in the desktop's file manager; the error is the system's
  // description.
  virtual Result<void> reveal(const std::string& /*path*/) {
    return fail("the file manager is not available");
  }
  virtual Result<void> restart() { return fail("restart is not available"); }
  virtual Result<std::optional<UpdateOffer>> check_update() {
    return fail("the updater is not available");
  }
  virtual Result<void> download_and_install(std::uint32_t /*offer_id*/) {
    return fail("the updater is not available");
  }
};

}  // namespace doroze
