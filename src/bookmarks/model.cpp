#include "bookmarks/model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace doroze {
namespace {

// By kind, in the enum's order.
constexpr std::array<std::string_view, 8> kDisplayNames = {
    "Google Chrome", "Safari", "Firefox", "Opera", "Arc", "Brave", "Microsoft Edge", "Vivaldi"};

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
  return b > std::numeric_limits<std::uint32_t>::max() - a
             ? std::numeric_limits<std::uint32_t>::max()
             : a + b;
}

}  // namespace

std::string_view browser_display_name(BrowserKind kind) {
  return kDisplayNames.at(static_cast<std::size_t>(kind));
}

BookmarkNode make_folder(std::string name, std::vector<BookmarkNode> children) {
  // Each child folder was made here too, so its count is already that of its subtree; summing
  // those keeps the whole conversion linear in the number of nodes.
  std::uint32_t count = 0;
  for (const BookmarkNode& child : children) {
    const auto* folder = child.folder();
    count = add_saturating(count, folder != nullptr ? folder->count : 1);
  }
  return BookmarkNode{BookmarkFolder{std::move(name), std::move(children), count}};
}

std::size_t BookmarkBudgetRule::bytes_for(std::uint64_t file_bytes) const {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  const std::size_t proportional =
      bytes_per_file_byte != 0 && file_bytes > kMost / bytes_per_file_byte
          ? kMost
          : static_cast<std::size_t>(file_bytes) * bytes_per_file_byte;
  return std::max(floor_bytes, proportional);
}

bool BookmarkBudget::charge(std::size_t bytes) {
  if (spent_) return false;
  if (bytes > limit_ - used_) {
    spent_ = true;
    return false;
  }
  used_ += bytes;
  return true;
}

std::string BookmarkBudget::spent_text() const {
  return fmt::format("the bookmarks take more than {} MiB", limit_ >> 20);
}

}  // namespace doroze
