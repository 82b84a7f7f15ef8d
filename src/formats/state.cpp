#include "main/startup.hpp"

namespace doroze {

void register_formats_state(ManagedState& /*managed*/) {}

}  // namespace doroze
