// The desktop program.
#include "platform/gtk/application.hpp"

int main(int argc, char** argv) { doroze::gtk::run_application(argc, argv); }
