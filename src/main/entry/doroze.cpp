// The desktop program.
#include <iostream>

int main() {
  std::cerr << "Doroze: the window is not built yet\n";
  return 101;
}
