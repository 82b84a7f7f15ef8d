/*
 * Builds the handlers and stores them as a shared, read-only registry.
 */
#include "app/startup.hpp"
#include "formats/registry.hpp"

namespace doroze {

void register_formats_state(ManagedState& managed) {
  managed.registry = std::make_shared<const FormatRegistry>(new_format_registry());
}

}  // namespace doroze
