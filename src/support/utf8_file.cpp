#include "support/utf8_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "support/files.hpp"

namespace doroze {
namespace {

constexpr unsigned kMaxThreads = 8;

struct Stretch {
  std::size_t from = 0;
  std::size_t to = 0;
  bool read_whole = false;  // every byte of it was read (the file did not end sooner)
  bool valid = false;
  std::optional<std::string> read_error;
};

// A buffer aligned to the page, so the kernel's copy into it runs at full width.
struct AlignedFree {
  void operator()(char* p) const { std::free(p); }
};
std::unique_ptr<char, AlignedFree> page_aligned_buffer(std::size_t size) {
  return std::unique_ptr<char, AlignedFree>(static_cast<char*>(std::aligned_alloc(4096, size)));
}

// Reads the stretch in pieces and checks them as one stream.
void check_stretch(int fd, Stretch& stretch) {
  const auto buffer = page_aligned_buffer(kReadPieceSize);
  if (!buffer) {
    stretch.read_error = os_error(ENOMEM);
    return;
  }
  Utf8StreamValidator validator;
  std::size_t at = stretch.from;
  while (at < stretch.to) {
    const std::size_t want = std::min(kReadPieceSize, stretch.to - at);
    const ssize_t n = ::pread(fd, buffer.get(), want, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      stretch.read_error = os_error(errno);
      return;
    }
    if (n == 0) break;
    at += static_cast<std::size_t>(n);
    if (!validator.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)))) return;
  }
  stretch.read_whole = at == stretch.to;
  stretch.valid = validator.finish();
}

// Moves a stretch boundary past the continuation bytes there (at most three), so that each
// stretch starts where a character starts; a longer run is invalid wherever it is cut.
std::size_t character_start_at(int fd, std::size_t at, std::size_t size) {
  char bytes[3] = {};
  const ssize_t n = ::pread(fd, bytes, std::min<std::size_t>(3, size - at), static_cast<off_t>(at));
  for (ssize_t k = 0; k < n; ++k) {
    if (!is_utf8_continuation(bytes[k])) return at + static_cast<std::size_t>(k);
  }
  return at + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
}

// The exact first fault, read front to back in one stream (for a file found invalid).
Result<std::optional<Utf8Fault>> locate_fault(int fd, std::size_t size) {
  Utf8StreamValidator validator;
  const auto buffer = page_aligned_buffer(kReadPieceSize);
  if (!buffer) return fail(os_error(ENOMEM));
  auto read = read_in_pieces(fd, size, std::span<char>(buffer.get(), kReadPieceSize),
                             [&](std::string_view piece) { return validator.feed(piece); });
  if (!read) return fail(read.error());
  if (validator.finish()) return std::optional<Utf8Fault>();
  return std::optional<Utf8Fault>(validator.fault());
}

}  // namespace

Result<std::optional<Utf8Fault>> find_utf8_fault_in_file(int fd, std::size_t size,
                                                         std::size_t min_stretch) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto threads = static_cast<unsigned>(std::clamp<std::size_t>(
      size / std::max<std::size_t>(min_stretch, 1), 1, std::min(cores, kMaxThreads)));
  if (threads == 1) return locate_fault(fd, size);
  ::posix_fadvise(fd, 0, static_cast<off_t>(size), POSIX_FADV_SEQUENTIAL);

  std::vector<Stretch> stretches(threads);
  std::size_t from = 0;
  for (unsigned i = 0; i < threads; ++i) {
    const std::size_t planned_end = size / threads * (i + 1);
    const std::size_t to = i + 1 == threads ? size : character_start_at(fd, planned_end, size);
    stretches[i].from = from;
    stretches[i].to = std::max(from, to);
    from = stretches[i].to;
  }
  {
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) {
      workers.emplace_back([fd, &stretch = stretches[i]] { check_stretch(fd, stretch); });
    }
    check_stretch(fd, stretches[0]);
  }
  bool all_valid = true;
  for (const Stretch& stretch : stretches) {
    if (stretch.read_error) return fail(*stretch.read_error);
    // A file that ended sooner than its size at opening is checked as far as it goes, in order.
    all_valid = all_valid && stretch.valid && stretch.read_whole;
  }
  if (all_valid) return std::optional<Utf8Fault>();
  // Rare: where exactly the first fault lies (a character cut between two stretches is only
  // judged right when they are read as one stream).
  return locate_fault(fd, size);
}

}  // namespace doroze
