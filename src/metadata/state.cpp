#include "main/startup.hpp"

namespace doroze {

void register_metadata_state(ManagedState& /*managed*/) {}

}  // namespace doroze
