#include "app/watch/event_coalescer.hpp"

namespace doroze {

namespace {

std::string window_key(std::size_t source, const std::string& path) {
  return std::to_string(source) + '\n' + path;
}

}  // namespace

std::vector<FileEvent> EventCoalescer::add(FileEvent event, Clock::time_point now,
                                           std::size_t source) {
  std::string key = window_key(source, event.path);
  auto found = windows_.find(key);
  if (found == windows_.end() || found->second.ends <= now) {
    // Nothing of this path is held (a window that is over holds nothing once `due` has run; one
    // it has not seen yet is sent first, so the order stays).
    std::vector<FileEvent> out;
    if (found != windows_.end()) {
      for (FileEventKind kind : found->second.held) out.push_back({kind, event.path});
      if (!found->second.held.empty()) --holding_;
    }
    const auto ends = now + window_;
    windows_.insert_or_assign(key, PathWindow{ends, event.path, {}});
    ends_.emplace_back(ends, std::move(key));
    out.push_back(std::move(event));
    return out;
  }
  auto& held = found->second.held;
  if (held.empty()) ++holding_;
  if (held.empty() || held.back() != event.kind) held.push_back(event.kind);
  return {};
}

std::vector<FileEvent> EventCoalescer::due(Clock::time_point now) {
  std::vector<FileEvent> out;
  while (!ends_.empty() && ends_.front().first <= now) {
    auto [ends, key] = std::move(ends_.front());
    ends_.pop_front();
    auto found = windows_.find(key);
    if (found == windows_.end() || found->second.ends != ends) continue;
    if (found->second.held.empty()) {
      windows_.erase(found);
      continue;
    }
    for (FileEventKind kind : found->second.held) out.push_back({kind, found->second.path});
    --holding_;
    // What was just sent opens a window of its own: a path that goes on changing is still
    // reported once a window.
    found->second.held.clear();
    found->second.ends = now + window_;
    ends_.emplace_back(found->second.ends, std::move(key));
  }
  return out;
}

std::optional<EventCoalescer::Clock::time_point> EventCoalescer::next_due() const {
  // The earliest window end, which may hold nothing: waking for it only lets it go.
  if (holding_ == 0 || ends_.empty()) return std::nullopt;
  return ends_.front().first;
}

std::vector<FileEvent> EventCoalescer::flush() {
  std::vector<FileEvent> out;
  for (const auto& [ends, key] : ends_) {
    auto found = windows_.find(key);
    if (found == windows_.end() || found->second.ends != ends) continue;
    for (FileEventKind kind : found->second.held) out.push_back({kind, found->second.path});
    found->second.held.clear();
  }
  windows_.clear();
  ends_.clear();
  holding_ = 0;
  return out;
}

}  // namespace doroze
