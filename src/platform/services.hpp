#pragma once
// Platform services the page reaches through the framework commands ("plugin:..."): dialogs,
// shell open, process restart, the updater. The window program implements them with the
// desktop; the test host with scriptable doubles.

namespace doroze {

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;
};

}  // namespace doroze
