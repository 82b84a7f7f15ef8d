#include "app/ipc/sliced_answers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "support/utf8.hpp"

namespace doroze {
namespace {

// The first slice is small, to arrive before anything else, yet holds more than a viewer draws
// whole (256 KB of Markdown), so that its preview is drawn a window at a time as the document
// is. The others are large enough that the turns between them cost little beside their bytes,
// and small enough that each holds up the page's other answers and frames only briefly.
constexpr std::size_t kFirstSliceBytes = 512 * 1024;
constexpr std::size_t kSliceBytes = 2 * 1024 * 1024;

// 128 random bits: an id no other page could guess.
std::string random_id() {
  std::random_device random;
  return fmt::format("{:08x}{:08x}{:08x}{:08x}", random(), random(), random(), random());
}

// Where a slice from `at` of about `size` bytes ends: before a UTF-8 sequence, and never
// before its first byte.
std::size_t slice_end(std::string_view text, std::size_t at, std::size_t size) {
  const std::size_t whole = utf8_prefix(text.substr(at), size).size();
  return at + std::max<std::size_t>(whole, 1);
}

}  // namespace

SlicedAnswers::SlicedAnswers(SliceKeeping keeping) : keeping_(std::move(keeping)) {}

SlicedAnswers::~SlicedAnswers() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (sweeper_.joinable()) sweeper_.join();
}

void SlicedAnswers::drop_expired(Clock::time_point now) {
  std::erase_if(kept_,
                [&](const auto& item) { return now - item.second.kept_at >= keeping_.kept_for; });
}

void SlicedAnswers::sweep_until_stopped() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (kept_.empty()) {
      wake_.wait(lock, [&] { return stopping_ || !kept_.empty(); });
      continue;
    }
    wake_.wait_for(lock, keeping_.sweep_every, [&] { return stopping_; });
    drop_expired(keeping_.now());
  }
}

std::string SlicedAnswers::keep(std::string envelope) {
  const auto now = keeping_.now();
  Kept kept;
  kept.kept_at = now;
  const std::size_t first = slice_end(envelope, 0, kFirstSliceBytes);
  kept.slices.emplace_back(std::nullopt);
  for (std::size_t at = first; at < envelope.size();) {
    const std::size_t end = slice_end(envelope, at, kSliceBytes);
    kept.slices.emplace_back(envelope.substr(at, end - at));
    at = end;
  }
  kept.left = kept.slices.size() - 1;
  const std::string id = random_id();
  std::string reply = fmt::format("~slices {} {}\n", id, kept.slices.size());
  reply.append(envelope, 0, first);
  {
    const std::scoped_lock lock(mutex_);
    drop_expired(now);
    if (kept.left == 0) return reply;
    kept_.insert_or_assign(id, std::move(kept));
    if (!sweeper_.joinable()) sweeper_ = std::thread([this] { sweep_until_stopped(); });
  }
  wake_.notify_all();
  return reply;
}

std::string SlicedAnswers::reply(std::string envelope) {
  if (envelope.size() < kSliceFromBytes) return envelope;
  return keep(std::move(envelope));
}

std::optional<std::string> SlicedAnswers::take(std::string_view id, std::size_t index) {
  const std::scoped_lock lock(mutex_);
  drop_expired(keeping_.now());
  const auto it = kept_.find(id);
  if (it == kept_.end() || index >= it->second.slices.size() || !it->second.slices[index]) {
    return std::nullopt;
  }
  std::string slice = std::move(*it->second.slices[index]);
  it->second.slices[index].reset();
  if (--it->second.left == 0) kept_.erase(it);
  return slice;
}

std::size_t SlicedAnswers::kept_count() {
  const std::scoped_lock lock(mutex_);
  return kept_.size();
}

std::size_t SlicedAnswers::kept_bytes() {
  const std::scoped_lock lock(mutex_);
  std::size_t bytes = 0;
  for (const auto& [id, kept] : kept_) {
    for (const auto& slice : kept.slices) bytes += slice ? slice->size() : 0;
  }
  return bytes;
}

}  // namespace doroze
