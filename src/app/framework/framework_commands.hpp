#pragma once
// The framework commands the page calls ("plugin:<namespace>|<command>"), answered through the
// platform services and the calling window, so the window program and the test host share the
// rules (shell-open addresses, the save dialog's write scope) and differ only in the services.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "app/ipc/permissions.hpp"
#include "platform/services.hpp"
#include "platform/window.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

struct FrameworkCall {
  const Json& args;
  std::shared_ptr<NativeWindow> window;
  const CallerContext& caller;
};

using FrameworkBody = std::function<Result<Json>(const FrameworkCall&)>;

class FrameworkCommands {
 public:
  void add(std::string full_name, FrameworkBody body);
  const FrameworkBody* find(std::string_view full_name) const;

 private:
  std::map<std::string, FrameworkBody, std::less<>> bodies_;
};

// The files the user chose in the save dialog during this run: the only ones the text-file
// write may touch.
class WriteScope {
 public:
  void admit(const std::string& path);
  bool admits(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

// Every framework command the programs answer.
std::shared_ptr<const FrameworkCommands> make_framework_commands(
    std::shared_ptr<PlatformServices> platform);

}  // namespace doroze
