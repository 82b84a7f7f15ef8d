#include "support/file_bytes.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "support/files.hpp"

namespace doroze {
namespace {

// The mappings being read, watched by the bus-error handler. A fixed table of atomics, so the
// handler can search it without locks; a file finds no free slot only when this many are read
// at once, and is then read into memory instead.
struct GuardSlot {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut_short{false};
};
constexpr std::size_t kGuardSlots = 64;
std::array<GuardSlot, kGuardSlots> g_slots;
struct sigaction g_previous {};
std::uintptr_t g_page_size = 4096;

void on_bus_error(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardSlot& slot : g_slots) {
    if (!slot.used.load(std::memory_order_acquire)) continue;
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (address < begin || address >= end) continue;
    // The file lost this page: zero pages from here to the end of the mapping let the read go
    // on (the faulting access is made again), and the reader learns that it must read again.
    slot.cut_short.store(true, std::memory_order_release);
    const std::uintptr_t page = address & ~(g_page_size - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) return;
    break;
  }
  // Not a page of ours: as the handler before ours would have it.
  if (g_previous.sa_flags & SA_SIGINFO) {
    g_previous.sa_sigaction(signal, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
  } else {
    // The default action: the faulting access, made again, now ends the process.
    ::signal(signal, SIG_DFL);
  }
}

// Installs the handler once per process; false when it could not be installed.
bool install_guard() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    g_page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    installed = ::sigaction(SIGBUS, &action, &g_previous) == 0;
  });
  return installed;
}

int claim_slot(const void* begin, std::size_t length) {
  for (std::size_t i = 0; i < kGuardSlots; ++i) {
    bool expected = false;
    if (!g_slots[i].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      continue;
    }
    GuardSlot& slot = g_slots[i];
    slot.cut_short.store(false, std::memory_order_relaxed);
    slot.end.store(reinterpret_cast<std::uintptr_t>(begin) + length, std::memory_order_release);
    slot.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void free_slot(int index) {
  GuardSlot& slot = g_slots[static_cast<std::size_t>(index)];
  slot.begin.store(0, std::memory_order_release);
  slot.end.store(0, std::memory_order_release);
  slot.used.store(false, std::memory_order_release);
}

}  // namespace

FileBytes::FileBytes(FileBytes&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      map_length_(std::exchange(other.map_length_, 0)),
      guard_(std::exchange(other.guard_, -1)),
      owned_(std::move(other.owned_)) {}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    release();
    map_ = std::exchange(other.map_, nullptr);
    size_ = std::exchange(other.size_, 0);
    map_length_ = std::exchange(other.map_length_, 0);
    guard_ = std::exchange(other.guard_, -1);
    owned_ = std::move(other.owned_);
  }
  return *this;
}

FileBytes::~FileBytes() { release(); }

void FileBytes::release() {
  if (map_ != nullptr) ::munmap(map_, map_length_);
  if (guard_ >= 0) free_slot(guard_);
  map_ = nullptr;
  guard_ = -1;
}

std::string_view FileBytes::view() const {
  if (map_ != nullptr) return {static_cast<const char*>(map_), size_};
  return owned_;
}

std::span<char> FileBytes::writable() {
  if (map_ == nullptr) return {owned_.data(), owned_.size()};
  if (::mprotect(map_, map_length_, PROT_READ | PROT_WRITE) != 0) return {};
  return {static_cast<char*>(map_), size_};
}

bool FileBytes::intact() const {
  return guard_ < 0 ||
         !g_slots[static_cast<std::size_t>(guard_)].cut_short.load(std::memory_order_acquire);
}

Result<FileBytes> read_file_bytes(const std::filesystem::path& path, FileUse use) {
  auto file = open_regular_file(path);
  if (!file) return fail(file.error());
  if (use == FileUse::read && file->size >= kMapFrom && install_guard()) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t length = (file->size + page - 1) / page * page;
    // Reserved first and watched before the file's pages are mapped into the reservation, so
    // no access can fault unwatched. The pages are brought in at once: one call instead of a
    // fault per page.
    void* reserved = ::mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved != MAP_FAILED) {
      FileBytes bytes;
      bytes.map_ = reserved;
      bytes.map_length_ = length;
      bytes.guard_ = claim_slot(reserved, length);
      if (bytes.guard_ >= 0 &&
          ::mmap(reserved, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE,
                 file->fd.get(), 0) != MAP_FAILED) {
        bytes.size_ = file->size;
        return bytes;
      }
      // No slot, or the file cannot be mapped (some file systems): read it instead.
    }
  }
  auto data = read_up_to(file->fd.get(), file->size);
  if (!data) return fail(data.error());
  return FileBytes(std::move(*data));
}

}  // namespace doroze
