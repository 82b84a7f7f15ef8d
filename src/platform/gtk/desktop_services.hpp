#pragma once
// The platform services of the window program: native dialogs, the system's default handlers,
// the process restart and the updater against the configured update service.

#include <gtk/gtk.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/identity/app_identity.hpp"
#include "app/update/updater.hpp"
#include "desktop/services.hpp"
#include "platform/gtk/glib_handles.hpp"

namespace doroze::gtk {

class DesktopServices final : public PlatformServices {
 public:
  DesktopServices(const AppContext& context, std::vector<std::string> argv);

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
  std::vector<std::string> argv_;
  WeakPointer<GtkWindow> parent_;  // main thread only
  std::mutex updates_mutex_;
  std::uint32_t next_offer_ = 1;
  std::map<std::uint32_t, UpdateRelease> offers_;
};

}  // namespace doroze::gtk
