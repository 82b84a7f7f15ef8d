/*
 * Loads the metadata store and places it, guarded, in the managed state.
 */
#include "app/startup.hpp"
#include "metadata/store.hpp"

namespace doroze {

void register_metadata_state(ManagedState& managed) {
  managed.meta_store = std::make_shared<Guarded<DorozeMetaStore>>(load_metadata_store());
}

}  // namespace doroze
