// The library's reading records (recent, pinned, file facts) and the per-document sidecars.
#include "commands/groups.hpp"
#include "metadata/library.hpp"
#include "metadata/store.hpp"
#include "sidecar/codec.hpp"
#include "sidecar/files.hpp"

namespace doroze {

namespace {

Reply entries_json(const std::vector<std::pair<std::string, DorozeMeta>>& records) {
  Json out = Json::array();
  for (const auto& [path, meta] : records) out.push_back(library_entry_json(path, meta));
  return out;
}

}  // namespace

void install_metadata_commands(CommandRoutes& routes) {
  // Each body holds the store's lock for its whole run, the rewrite of the file included, so
  // the file always holds the state after the last change.
  routes.add("get_file_metadata", [](CommandCall& call) -> Reply {
    auto store = call.state().managed.meta_store->lock();
    if (!store) return std::move(store).take_error();
    const std::string& path = call.text(0);
    return combine_file_metadata(os_file_metadata(path), get_meta(**store, path));
  });

  routes.add("record_file_open", [](CommandCall& call) -> Reply {
    auto store = call.state().managed.meta_store->lock();
    if (!store) return std::move(store).take_error();
    if (auto done = record_open(**store, call.text(0)); !done) {
      return std::move(done).take_error();
    }
    return Json(nullptr);
  });

  routes.add("toggle_pin", [](CommandCall& call) -> Reply {
    auto store = call.state().managed.meta_store->lock();
    if (!store) return std::move(store).take_error();
    auto pinned = toggle_pinned(**store, call.text(0));
    if (!pinned) return std::move(pinned).take_error();
    return Json(*pinned);
  });

  routes.add("get_recent_files", [](CommandCall& call) -> Reply {
    auto store = call.state().managed.meta_store->lock();
    if (!store) return std::move(store).take_error();
    return entries_json(recent_records(**store, call.u32(0)));
  });

  routes.add("get_pinned_files", [](CommandCall& call) -> Reply {
    auto store = call.state().managed.meta_store->lock();
    if (!store) return std::move(store).take_error();
    std::vector<std::pair<std::string, DorozeMeta>> pinned;
    for (const auto& [path, meta] : (**store).records()) {
      if (meta.pinned) pinned.emplace_back(path, meta);
    }
    return entries_json(pinned);
  });

  // Sidecars take no state and no lock: calls for different documents run side by side.
  routes.add_reader("Sidecar", [](const Json& value) -> Result<std::any> {
    auto sidecar = sidecar_from_json(value);
    if (!sidecar) return std::move(sidecar).take_error();
    return std::any(std::move(*sidecar));
  });

  routes.add("get_sidecar", [](CommandCall& call) -> Reply {
    const auto sidecar = load_sidecar(call.text(0));
    return sidecar ? sidecar_to_json(*sidecar) : Json(nullptr);
  });

  routes.add("save_sidecar", [](CommandCall& call) -> Reply {
    if (auto written = write_sidecar(call.text(0), call.record<Sidecar>(1)); !written) {
      return std::move(written).take_error();
    }
    return Json(nullptr);
  });
}

}  // namespace doroze
