#pragma once
// Merges the file events of one path that follow each other closely. A file written in thousands
// of chunks gives thousands of modifications, and each one sent to the page would be a reload of
// the whole document. The first event of a path goes out at once; what follows it for that path
// within the window is held, repeats of the kind last held dropped, and sent when the window
// ends, which starts a new window. So a path is reported at most about once a window while it
// keeps changing, its last change is always reported after it happened, and the events of one
// path keep their order. Events of other paths are not held back by it. Each source (one watch of
// a listed folder) is merged on its own: a folder listed inside another is still reported by both.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tree/file_event.hpp"

namespace doroze {

class EventCoalescer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit EventCoalescer(Clock::duration window) : window_(window) {}

  // Takes one event of `source` at `now`; returns what goes out at once (the event, or nothing
  // while held).
  std::vector<FileEvent> add(FileEvent event, Clock::time_point now, std::size_t source = 0);

  // Ends the windows that are over at `now`; returns the events they held, in order.
  std::vector<FileEvent> due(Clock::time_point now);

  // When to call `due` next, while any path holds events.
  std::optional<Clock::time_point> next_due() const;

  // Everything still held, in order (the watcher stopping).
  std::vector<FileEvent> flush();

 private:
  struct PathWindow {
    Clock::time_point ends;
    std::string path;
    std::vector<FileEventKind> held;
  };

  Clock::duration window_;
  std::unordered_map<std::string, PathWindow> windows_;  // by source and path
  // Window ends in the order they were set; all windows are equally long, so this is also the
  // order in which they end. A path whose window has since moved on is passed over.
  std::deque<std::pair<Clock::time_point, std::string>> ends_;
  std::size_t holding_ = 0;  // paths holding events
};

}  // namespace doroze
