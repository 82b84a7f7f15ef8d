#include "app/watch/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <variant>

#include "app/watch/event_coalescer.hpp"
#include "support/files.hpp"
#include "support/name_text.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace doroze {

namespace fs = std::filesystem;

std::string_view file_event_kind_name(FileEventKind kind) { return enum_name(kind); }

Json file_event_json(const FileEvent& event) { return to_json(event); }

std::vector<std::string> paths_to_strings(const std::vector<fs::path>& paths) {
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  for (const auto& path : paths) {
    if (auto text = travelling_path(path)) texts.push_back(std::move(*text));
  }
  return texts;
}

namespace {

std::vector<FileEvent> events_of_kind(FileEventKind kind, const std::vector<std::string>& paths) {
  std::vector<FileEvent> events;
  events.reserve(paths.size());
  for (const auto& path : paths) events.push_back({kind, path});
  return events;
}

}  // namespace

std::vector<FileEvent> make_created_events(const std::vector<std::string>& paths) {
  return events_of_kind(FileEventKind::Created, paths);
}
std::vector<FileEvent> make_changed_events(const std::vector<std::string>& paths) {
  return events_of_kind(FileEventKind::Changed, paths);
}
std::vector<FileEvent> make_removed_events(const std::vector<std::string>& paths) {
  return events_of_kind(FileEventKind::Removed, paths);
}

std::vector<FileEvent> file_events_from_watch_event(const WatchReport& report) {
  switch (report.change) {
    case WatchChange::Creation:
      return make_created_events(paths_to_strings(report.paths));
    case WatchChange::Modification:
      return make_changed_events(paths_to_strings(report.paths));
    case WatchChange::Removal:
      return make_removed_events(paths_to_strings(report.paths));
    case WatchChange::Other:
      return {};
  }
  return {};
}

namespace {

// Owns one file descriptor.
// Everything a change of a watched folder can be; IN_ONLYDIR is added for
// folders only, so a listed regular file can be watched as well.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// How long a folder's move out of a watched place may wait for its arrival (same cookie)
// before the folder counts as gone from the tree.
constexpr std::chrono::milliseconds kMoveArrivalWait{100};

// Events of one path that follow each other within this time are merged
// (app/watch/event_coalescer.hpp).
constexpr std::chrono::milliseconds kCoalesceWindow{100};

// A line for the log that reports no failure.
struct Notice {
  std::string line;
};

// Items of the channel between the reading thread and the forwarding thread: a change, an
// error's text or a notice.
using ChannelItem = std::variant<WatchReport, std::string, Notice>;

// Unbounded FIFO: the reading thread never waits for the forwarding thread,
// so the kernel's own queue drains as fast as it can be read.
class Channel {
 public:
  void push(ChannelItem item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
  }
  // The next item; nothing once the channel is closed and empty, or at `deadline` if one is given.
  std::optional<ChannelItem> pop(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return closed_ || !items_.empty(); };
    if (deadline) {
      if (!ready_.wait_until(lock, *deadline, ready)) return std::nullopt;
    } else {
      ready_.wait(lock, ready);
    }
    if (items_.empty()) return std::nullopt;
    ChannelItem item = std::move(items_.front());
    items_.pop_front();
    return item;
  }
  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_ && items_.empty();
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<ChannelItem> items_;
  bool closed_ = false;
};

bool is_under(const fs::path& path, const fs::path& folder) {
  const auto& p = path.native();
  const auto& f = folder.native();
  if (p.size() < f.size() || p.compare(0, f.size(), f) != 0) return false;
  return p.size() == f.size() || p[f.size()] == '/' || (!f.empty() && f.back() == '/');
}

// One inotify instance watching one listed folder and its whole subtree.
class Instance {
 public:
  Instance(UniqueFd fd, fs::path root, std::size_t source, Channel& channel,
           std::atomic<std::size_t>& watched)
      : fd_(std::move(fd)),
        root_(std::move(root)),
        source_(source),
        channel_(channel),
        watched_(watched) {}

  ~Instance() { watched_ -= folders_.size(); }

  int fd() const { return fd_.get(); }
  bool has_pending_moves() const { return !moved_away_.empty(); }
  bool moves_overdue(std::chrono::steady_clock::time_point now) const {
    return !moved_away_.empty() && now - moved_since_ >= kMoveArrivalWait;
  }

  // Watches the listed path itself; its failure fails the whole start.
  Result<void> watch_root(bool is_directory) {
    const uint32_t mask = kWatchMask | (is_directory ? IN_ONLYDIR : 0);
    int wd = inotify_add_watch(fd_.get(), root_.c_str(), mask);
    if (wd < 0) {
      return fail("Failed to watch " + lossy_utf8(root_.native()) + ": " + os_error(errno));
    }
    root_wd_ = wd;
    remember(wd, root_);
    if (is_directory) watch_below(root_, false);
    return {};
  }

  // Reads and handles everything the kernel has queued for this instance.
  void drain() {
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
      ssize_t length = ::read(fd_.get(), buffer.data(), buffer.size());
      if (length < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN)
          channel_.push("Failed to read change notifications: " + os_error(errno));
        return;
      }
      if (length == 0) return;
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
        handle(*event);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  // A folder moved away with no arrival in the tree has left it: its
  // watches would otherwise report changes under a path that is gone.
  void forget_moved_away() {
    for (const auto& [cookie, old_path] : moved_away_) {
      std::vector<int> gone;
      for (const auto& [wd, folder] : folders_) {
        if (is_under(folder, old_path)) gone.push_back(wd);
      }
      for (int wd : gone) {
        inotify_rm_watch(fd_.get(), wd);
        forget(wd);
      }
    }
    moved_away_.clear();
  }

 private:
  void report(WatchChange change, fs::path path) {
    channel_.push(WatchReport{change, {std::move(path)}, source_});
  }

  // A name that is not UTF-8 would reach the page as another name: it is never reported, and
  // a folder so named is not watched. Said once, when the name appears.
  void leave_out(const fs::path& folder, std::string_view name) {
    channel_.push(Notice{"Watcher: left out of " + escaped_name(folder.native()) +
                         " a name that is not UTF-8: " + escaped_name(name)});
  }

  void remember(int wd, const fs::path& folder) {
    if (folders_.insert_or_assign(wd, folder).second) ++watched_;
  }

  void forget(int wd) {
    if (folders_.erase(wd) > 0) --watched_;
  }

  // Adds a watch to every folder below `top` (and to `top` itself unless it
  // is the root). With `announce`, every entry found is reported as created:
  // a folder that has just appeared may already hold files that were made
  // before its watch existed.
  void watch_below(const fs::path& top, bool announce) {
    std::vector<fs::path> pending{top};
    while (!pending.empty()) {
      fs::path folder = std::move(pending.back());
      pending.pop_back();
      if (folder != root_ || folders_.find(root_wd_) == folders_.end()) {
        int wd =
            inotify_add_watch(fd_.get(), folder.c_str(), kWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0) {
          if (errno != ENOENT && errno != ENOTDIR) {
            channel_.push("Failed to watch " + lossy_utf8(folder.native()) + ": " +
                          os_error(errno));
          }
          continue;
        }
        remember(wd, folder);
      }
      std::error_code ec;
      fs::directory_iterator it(folder, ec);
      if (ec) {
        if (ec.value() != ENOENT && ec.value() != ENOTDIR) {
          channel_.push("Failed to list " + lossy_utf8(folder.native()) + ": " +
                        os_error(ec.value()));
        }
        continue;
      }
      std::vector<fs::path> children;
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& entry = it->path();
        if (!name_can_travel(entry.filename().native())) {
          if (announce) leave_out(folder, entry.filename().native());
          if (ec) break;
          continue;
        }
        if (announce) report(WatchChange::Creation, entry);
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == fs::file_type::directory)
          children.push_back(entry);
        if (ec) break;
      }
      // Depth-first in listing order.
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      channel_.push(std::string("change notifications overflowed for ") +
                    lossy_utf8(root_.native()) + "; some changes were not reported");
      return;
    }
    auto found = folders_.find(event.wd);
    if (found == folders_.end()) return;
    if (event.mask & IN_IGNORED) {
      forget(event.wd);
      return;
    }
    const bool named = event.len > 0 && event.name[0] != '\0';
    if (named && !name_can_travel(event.name)) {
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) leave_out(found->second, event.name);
      return;
    }
    fs::path path = named ? found->second / event.name : found->second;
    const bool is_folder = event.mask & IN_ISDIR;
    // A save writes a temporary file and renames it over the file; only the file's own change
    // is news (else every save of a sidecar or document would make the library rescan).
    if (named && !is_folder && is_temporary_file_name(event.name)) return;

    if (event.mask & IN_CREATE) {
      report(WatchChange::Creation, path);
      if (is_folder) watch_below(path, true);
    }
    if (event.mask & (IN_MODIFY | IN_ATTRIB)) report(WatchChange::Modification, path);
    if (event.mask & IN_MOVED_FROM) {
      report(WatchChange::Modification, path);
      if (is_folder) {
        if (moved_away_.empty()) moved_since_ = std::chrono::steady_clock::now();
        moved_away_.insert_or_assign(event.cookie, path);
      }
    }
    if (event.mask & IN_MOVED_TO) {
      report(WatchChange::Modification, path);
      if (is_folder) {
        moved_away_.erase(event.cookie);
        // Re-adding returns the existing watch descriptors of a folder that
        // moved within the tree, so this also renames their paths.
        watch_below(path, false);
      }
    }
    if (event.mask & IN_DELETE) report(WatchChange::Removal, path);
    if ((event.mask & IN_DELETE_SELF) && event.wd == root_wd_) report(WatchChange::Removal, root_);
  }

  UniqueFd fd_;
  fs::path root_;
  std::size_t source_;
  int root_wd_ = -1;
  Channel& channel_;
  std::atomic<std::size_t>& watched_;
  std::unordered_map<int, fs::path> folders_;
  std::unordered_map<uint32_t, fs::path> moved_away_;
  std::chrono::steady_clock::time_point moved_since_;
};

void write_stderr_line(const std::string& line) {
  std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

struct FileWatcher::Impl {
  std::shared_ptr<EventSink> sink;
  WatcherErrorLog log;
  Channel channel;
  std::atomic<std::size_t> watched{0};
  std::vector<std::unique_ptr<Instance>> instances;
  UniqueFd wake;
  std::thread reader;
  std::thread forwarder;

  void read_loop() {
    std::vector<pollfd> fds;
    fds.push_back({wake.get(), POLLIN, 0});
    for (const auto& instance : instances) fds.push_back({instance->fd(), POLLIN, 0});
    for (;;) {
      bool moves_pending = false;
      for (const auto& instance : instances) moves_pending |= instance->has_pending_moves();
      // A folder moved away is only known to have left once its arrival
      // elsewhere in the tree has not followed promptly.
      const int timeout = moves_pending ? static_cast<int>(kMoveArrivalWait.count()) : -1;
      int ready = ::poll(fds.data(), fds.size(), timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        channel.push("Failed to wait for change notifications: " + os_error(errno));
        return;
      }
      if (fds[0].revents != 0) return;
      for (std::size_t i = 0; i < instances.size(); ++i) {
        if (fds[i + 1].revents != 0) instances[i]->drain();
      }
      const auto now = std::chrono::steady_clock::now();
      for (const auto& instance : instances) {
        if (instance->moves_overdue(now)) instance->forget_moved_away();
      }
    }
  }

  void send(const std::vector<FileEvent>& events) {
    for (const auto& event : events) {
      try {
        emit_event(*sink, event);
      } catch (...) {
        // The page simply misses this one; watching goes on.
      }
    }
  }

  void forward_loop() {
    EventCoalescer coalescer(kCoalesceWindow);
    for (;;) {
      auto item = channel.pop(coalescer.next_due());
      send(coalescer.due(std::chrono::steady_clock::now()));
      if (!item) {
        if (!channel.closed()) continue;  // a window ended
        send(coalescer.flush());
        return;
      }
      if (auto* error = std::get_if<std::string>(&*item)) {
        log("Watcher error: " + *error);
        continue;
      }
      if (auto* notice = std::get_if<Notice>(&*item)) {
        log(notice->line);
        continue;
      }
      const auto now = std::chrono::steady_clock::now();
      const auto& report = std::get<WatchReport>(*item);
      for (auto& event : file_events_from_watch_event(report))
        send(coalescer.add(std::move(event), now, report.source));
    }
  }
};

FileWatcher::FileWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FileWatcher::~FileWatcher() {
  uint64_t one = 1;
  [[maybe_unused]] auto written = ::write(impl_->wake.get(), &one, sizeof one);
  if (impl_->reader.joinable()) impl_->reader.join();
  impl_->channel.close();
  if (impl_->forwarder.joinable()) impl_->forwarder.join();
}

std::size_t FileWatcher::watched_folder_count() const { return impl_->watched.load(); }

Result<std::unique_ptr<FileWatcher>> FileWatcher::start(std::shared_ptr<EventSink> sink,
                                                        const std::vector<fs::path>& roots,
                                                        WatcherErrorLog log) {
  auto impl = std::make_unique<Impl>();
  impl->sink = std::move(sink);
  impl->log = log ? std::move(log) : WatcherErrorLog(write_stderr_line);
  impl->wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (impl->wake.get() < 0) return fail("Failed to create watcher: " + os_error(errno));

  for (const auto& listed : roots) {
    std::error_code ec;
    fs::path root = fs::absolute(listed, ec);
    if (ec) continue;
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0) continue;  // missing folders are skipped silently
    UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (fd.get() < 0) return fail("Failed to create watcher: " + os_error(errno));
    auto instance = std::make_unique<Instance>(std::move(fd), root, impl->instances.size(),
                                               impl->channel, impl->watched);
    if (auto watched = instance->watch_root(S_ISDIR(info.st_mode)); !watched)
      return fail(watched.error());
    impl->instances.push_back(std::move(instance));
  }

  Impl* raw = impl.get();
  raw->forwarder = std::thread([raw] { raw->forward_loop(); });
  raw->reader = std::thread([raw] { raw->read_loop(); });
  return std::unique_ptr<FileWatcher>(new FileWatcher(std::move(impl)));
}

Result<std::shared_ptr<FileWatcher>> start_file_watcher(std::shared_ptr<EventSink> sink,
                                                        const std::vector<fs::path>& roots) {
  auto watcher = FileWatcher::start(std::move(sink), roots);
  if (!watcher) return std::move(watcher).take_error();
  return std::shared_ptr<FileWatcher>(std::move(*watcher));
}

}  // namespace doroze
