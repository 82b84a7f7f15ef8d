#pragma once
// Test doubles of the desktop: dialogs, shell open, reveal in the file manager, restart, the
// updater and the window. Each request is recorded; answers come from per-service queues that the
// control API fills, with a harmless default when a queue is empty.

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "desktop/services.hpp"
#include "desktop/window.hpp"
#include "support/json.hpp"

namespace doroze::testhost {

// Scripted answers ({"ok": value} or {"error": text}) and the record of requests.
class Script {
 public:
  void push(const std::string& service, const Json& answer);
  void reset();
  // The next answer for `service` (or its default), after recording the request.
  Json take(const std::string& service, const Json& request);
  Json calls() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Json>> answers_;
  Json calls_ = Json::array();
};

class FakePlatform final : public PlatformServices {
 public:
  explicit FakePlatform(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  Result<std::optional<std::vector<std::string>>> open_dialog(const OpenDialogOptions&) override;
  Result<std::optional<std::string>> save_dialog(const SaveDialogOptions&) override;
  Result<bool> message_dialog(std::string_view kind, const MessageDialogOptions& options) override;
  Result<void> open_url(const std::string& url) override;
  Result<void> reveal(const std::string& path) override;
  Result<void> restart() override;
  Result<std::optional<UpdateOffer>> check_update() override;
  Result<void> download_and_install(std::uint32_t offer_id) override;

 private:
  std::shared_ptr<Script> script_;
};

class FakeWindow final : public NativeWindow {
 public:
  explicit FakeWindow(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  Result<void> set_theme(bool dark) override;
  Result<void> set_vibrancy(bool enabled) override;
  Result<PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  Result<void> set_size(double width, double height) override;
  Result<void> center() override;
  Result<void> start_dragging() override;

 private:
  std::shared_ptr<Script> script_;
  std::mutex mutex_;
  double width_ = 500;  // logical pixels, as the window opens
  double height_ = 600;
};

}  // namespace doroze::testhost
