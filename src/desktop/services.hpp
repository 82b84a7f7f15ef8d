#pragma once
// Platform services the page reaches through the framework commands ("plugin:...") and the
// commands that hand work to the desktop: dialogs, shell open, reveal in the file manager,
// process restart, the updater. The window program implements them with the
// desktop; the test host with scriptable doubles. Every default answers that the service is
// not available, so a program provides only what it has. The records that come from the page or
// go back to it have their field tables beside them.

#include <optional>
#include <string>
#include <vector>

#include "support/codec.hpp"
#include "support/result.hpp"

namespace doroze {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

constexpr auto describe(Of<DialogFilter>) {
  using F = DialogFilter;
  return record<F>("DialogFilter", "dialog", "", field("name", &F::name),
                   field("extensions", &F::extensions));
}

struct OpenDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

constexpr auto describe(Of<OpenDialogOptions>) {
  using O = OpenDialogOptions;
  return record<O>(
      "OpenDialogOptions", "dialog", "",
      field("directory", &O::directory, "Choose folders instead of files.").may_be_absent(),
      field("multiple", &O::multiple, "Let the user choose several.").may_be_absent(),
      field("title", &O::title).may_be_absent(),
      field("defaultPath", &O::default_path).may_be_absent(),
      field("filters", &O::filters).may_be_absent());
}

struct SaveDialogOptions {
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

constexpr auto describe(Of<SaveDialogOptions>) {
  using O = SaveDialogOptions;
  return record<O>("SaveDialogOptions", "dialog", "", field("title", &O::title).may_be_absent(),
                   field("defaultPath", &O::default_path, "The proposed file, or only its name.")
                       .may_be_absent(),
                   field("filters", &O::filters).may_be_absent());
}

// A message, ask or confirm dialog: its text, and what the desktop's own defaults stand for when
// left out (the program's name as title, "info" as kind, the usual button labels).
struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  std::optional<std::string> kind;  // "info", "warning" or "error"
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

// An update the service offers: shown to the user by `version`, installed by `id`.
struct UpdateOffer {
  std::uint32_t id = 0;
  std::string version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
};

constexpr auto describe(Of<UpdateOffer>) {
  using U = UpdateOffer;
  return record<U>("Update", "updater", "", field("rid", &U::id, "What installing it names."),
                   field("version", &U::version), field("currentVersion", &U::current_version),
                   field("date", &U::date), field("body", &U::notes, "The release notes."));
}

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
  virtual Result<bool> message_dialog(std::string_view /*kind*/,
                                      const MessageDialogOptions& /*options*/) {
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
