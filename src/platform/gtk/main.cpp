// The desktop program.
#include <algorithm>
#include <string_view>

#include "platform/gtk/application.hpp"

int main(int argc, char** argv) {
  doroze::gtk::LaunchOptions options;
  // std::min keeps the start within range when argc is 0; otherwise the search begins after the
  // program's name.
  options.automation = std::any_of(argv + std::min(argc, 1), argv + argc, [](const char* arg) {
    return std::string_view(arg) == "--automation";
  });
  doroze::gtk::run_application(argc, argv, options);
}
