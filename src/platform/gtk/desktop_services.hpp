#pragma once
// The platform services of the window program: native dialogs, the system's default handlers,
// the process restart and the updater against the configured update service.

#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/identity/app_identity.hpp"
#include "app/update/updater.hpp"
#include "desktop/services.hpp"
#include "platform/gtk/glib_handles.hpp"

namespace doroze::gtk {

// How this process was started, taken once at start: an install renames the new program over
// `executable`, and the restart starts that file again with the same arguments.
struct ProgramLaunch {
  std::filesystem::path executable;    // empty when the system did not name it
  std::vector<std::string> arguments;  // after the program's own name
};

// The running program's launch, read before anything can replace its file.
ProgramLaunch read_program_launch(int argc, char** argv);

class DesktopServices final : public PlatformServices {
 public:
  DesktopServices(const AppContext& context, ProgramLaunch launch);

  // The window dialogs are attached to (main thread).
  void set_parent(GtkWindow* parent);

  Result<std::optional<std::vector<std::string>>> open_dialog(const OpenDialogOptions&) override;
  Result<std::optional<std::string>> save_dialog(const SaveDialogOptions&) override;
  Result<bool> message_dialog(std::string_view kind, const MessageDialogOptions& options) override;
  Result<void> open_url(const std::string& url) override;
  Result<void> reveal(const std::string& path) override;
  Result<void> restart() override;
  Result<std::optional<UpdateOffer>> check_update() override;
  Result<void> download_and_install(std::uint32_t offer_id) override;

 private:
  UpdaterConfig updater_config() const;

  const AppContext& context_;
  const ProgramLaunch launch_;
  WeakPointer<GtkWindow> parent_;  // main thread only
  std::mutex updates_mutex_;
  std::uint32_t next_offer_ = 1;
  std::map<std::uint32_t, UpdateRelease> offers_;
};

}  // namespace doroze::gtk
