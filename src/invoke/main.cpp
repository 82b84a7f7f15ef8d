// doroze-invoke <command> '<json arguments>': runs one command against the state of the current
// HOME and XDG folders, prints the JSON reply on stdout and exits 0, or the error text on stderr
// and exits 1.
#include <iostream>
#include <string>
#include <utility>

#include "app/startup.hpp"
#include "platform/gtk/reveal.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// The one desktop service a single command asks for: the file manager. Dialogs, the updater and
// the rest need a window.
class CommandLineDesktop final : public PlatformServices {
 public:
  Result<void> reveal(const std::string& path) override { return reveal_in_file_manager(path); }
};

}  // namespace
}  // namespace doroze

int main(int argc, char** argv) {
  using namespace doroze;
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: doroze-invoke <command> ['<json arguments>']\n";
    return 2;
  }
  IncomingCall call;
  call.name = argv[1];
  if (argc == 3) {
    auto args = parse_strict(argv[2]);
    if (!args) {
      std::cerr << "arguments are not JSON: " << args.error() << "\n";
      return 2;
    }
    call.args = std::move(*args);
  }
  StartupOptions options;
  options.platform = std::make_shared<CommandLineDesktop>();
  auto app = build_application(std::move(options));
  // A feed command finds its manager (loading the store creates the feeds folder, so other
  // commands go without); no background service starts for one command.
  if (const CommandSpec* spec = find_command(call.name)) {
    for (const StateKey key : spec->states) {
      if (key == StateKey::Manager) register_feeds_state(*app);
    }
  }
  int status = 1;
  app->dispatcher->run_now(std::move(call), [&](Reply reply) {
    if (reply) {
      std::cout << reply->text << "\n";
      status = 0;
    } else {
      std::cerr << lossy_utf8(reply.error()) << "\n";
    }
  });
  return status;
}
