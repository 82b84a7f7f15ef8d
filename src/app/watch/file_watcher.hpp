#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ipc/events.hpp"
#include "support/json.hpp"
#include "support/result.hpp"
#include "tree/file_event.hpp"

namespace doroze {

// "Changed", "Created" or "Removed"; and the event's payload as its table writes it.
std::string_view file_event_kind_name(FileEventKind kind);
Json file_event_json(const FileEvent& event);

// One report of the file-system watcher: a change kind and the paths it
// concerns. `Other` covers what the page is never told about.
enum class WatchChange { Creation, Modification, Removal, Other };

struct WatchReport {
  WatchChange change;
  std::vector<std::filesystem::path> paths;
  std::size_t source = 0;  // which listed folder's watch saw it
};

// The paths as the page gets them; one that is not UTF-8 is left out (it would read as another).
std::vector<std::string> paths_to_strings(const std::vector<std::filesystem::path>& paths);
std::vector<FileEvent> make_created_events(const std::vector<std::string>& paths);
std::vector<FileEvent> make_changed_events(const std::vector<std::string>& paths);
std::vector<FileEvent> make_removed_events(const std::vector<std::string>& paths);
std::vector<FileEvent> file_events_from_watch_event(const WatchReport& report);

// Receives "Watcher error: ..." lines, and a line for each name left out because it is not
// UTF-8; by default they go to stderr.
using WatcherErrorLog = std::function<void(const std::string& line)>;

// Recursive inotify watcher over a fixed list of folders, one inotify
// instance per listed folder, forwarding every change to `sink` as
// `file_event`; the events of one path that follow within 100 ms are merged
// (event_coalescer.hpp), so a file written in many chunks is not reported
// for each chunk. Destroying it stops both of its threads; the program itself
// keeps its watcher for the life of the process.
class FileWatcher {
 public:
  static Result<std::unique_ptr<FileWatcher>> start(std::shared_ptr<EventSink> sink,
                                                    const std::vector<std::filesystem::path>& roots,
                                                    WatcherErrorLog log = {});
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Number of folders being watched right now, over all instances.
  std::size_t watched_folder_count() const;

  struct Impl;

 private:
  explicit FileWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Starts the program's watcher over the configured folders. The caller keeps it for the life of
// the process; nothing stops or restarts it.
Result<std::shared_ptr<FileWatcher>> start_file_watcher(
    std::shared_ptr<EventSink> sink, const std::vector<std::filesystem::path>& roots);

}  // namespace doroze
