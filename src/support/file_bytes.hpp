#pragma once
// The whole content of a regular file, read with as few copies as the platform allows: a large
// file is mapped read-only, so its bytes are the page cache's own; a small one, or one that
// cannot be mapped, is read into memory. Either way at most the size seen when the file was
// opened is read, so a file that keeps growing cannot make the read endless.
//
// A mapped file that another program cuts short while it is being read would make the next
// access to a vanished page fault and end the process. Such a fault is caught: the vanished
// pages read as zero bytes and intact() turns false, so the reader reads the file again
// instead of trusting what it saw.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace doroze {

// What the reader does with the bytes. Bytes it changes are read into memory of its own, never
// mapped: each page of a private mapping first written is copied then, and the old page's
// address is flushed from every processor the process runs on, so a parse that changes bytes
// all through a document pays the copy that reading would have made and a flush per page too.
enum class FileUse { read, change };

class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(std::string bytes) : owned_(std::move(bytes)) {}
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  std::string_view view() const;
  // The same bytes as this reader's own copy, which it may change; empty when they cannot be
  // made so. A mapping is made writable: a page then becomes private when it is first changed,
  // and the file itself is never written.
  std::span<char> writable();
  bool mapped() const { return map_ != nullptr; }
  // False once a mapped file was found cut short while it was read.
  bool intact() const;

 private:
  friend Result<FileBytes> read_file_bytes(const std::filesystem::path& path, FileUse use);
  void release();

  void* map_ = nullptr;
  std::size_t size_ = 0;        // bytes of the file that are mapped
  std::size_t map_length_ = 0;  // whole pages
  int guard_ = -1;              // the slot that watches the mapping for faults
  std::string owned_;
};

// Files from this size on are mapped.
inline constexpr std::size_t kMapFrom = 256 * 1024;

// Reads a whole regular file as read_regular_file does (anything else is refused at once), but
// maps it when it is large and only read.
Result<FileBytes> read_file_bytes(const std::filesystem::path& path, FileUse use = FileUse::read);

}  // namespace doroze
