// The library's reading records (recent, pinned, file facts) and the per-document sidecars.
#include "commands/metadata.hpp"

#include "commands/groups.hpp"
#include "metadata/library.hpp"
#include "metadata/store.hpp"
#include "sidecar/files.hpp"

namespace doroze {

using namespace commands;

namespace {

std::vector<LibraryEntry> entries_of(
    const std::vector<std::pair<std::string, DorozeMeta>>& records) {
  std::vector<LibraryEntry> out;
  out.reserve(records.size());
  for (const auto& [path, meta] : records) out.push_back(library_entry(path, meta));
  return out;
}

}  // namespace

void install_metadata_commands(CommandRoutes& routes) {
  // Each body holds the store's lock for its whole run, the rewrite of the file included, so
  // the file always holds the state after the last change.
  routes.add<GetFileMetadata>(
      [](const GetFileMetadata& args, CommandContext& context) -> Result<FileMetadata> {
        auto store = context.state().managed.meta_store->lock();
        if (!store) return std::move(store).take_error();
        return combine_file_metadata(os_file_metadata(args.path), get_meta(**store, args.path));
      });

  routes.add<RecordFileOpen>(
      [](const RecordFileOpen& args, CommandContext& context) -> Result<void> {
        auto store = context.state().managed.meta_store->lock();
        if (!store) return std::move(store).take_error();
        return record_open(**store, args.path);
      });

  routes.add<TogglePin>([](const TogglePin& args, CommandContext& context) -> Result<bool> {
    auto store = context.state().managed.meta_store->lock();
    if (!store) return std::move(store).take_error();
    return toggle_pinned(**store, args.path);
  });

  routes.add<GetRecentFiles>(
      [](const GetRecentFiles& args, CommandContext& context) -> Result<std::vector<LibraryEntry>> {
        auto store = context.state().managed.meta_store->lock();
        if (!store) return std::move(store).take_error();
        return entries_of(recent_records(**store, args.limit));
      });

  routes.add<GetPinnedFiles>(
      [](const GetPinnedFiles&, CommandContext& context) -> Result<std::vector<LibraryEntry>> {
        auto store = context.state().managed.meta_store->lock();
        if (!store) return std::move(store).take_error();
        std::vector<LibraryEntry> pinned;
        for (const auto& [path, meta] : (**store).records()) {
          if (meta.pinned) pinned.push_back(library_entry(path, meta));
        }
        return pinned;
      });

  // Sidecars take no state and no lock: calls for different documents run side by side.
  routes.add<GetSidecar>(
      [](const GetSidecar& args, CommandContext&) -> Result<std::optional<Sidecar>> {
        return load_sidecar(args.path);
      });

  routes.add<SaveSidecar>([](const SaveSidecar& args, CommandContext&) {
    return write_sidecar(args.path, args.sidecar);
  });
}

}  // namespace doroze
