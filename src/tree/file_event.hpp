#pragma once
// What happened to one file of a library folder, as the page hears of it (the watcher sends one
// "file_event" per path, app/watch); written compactly by its table, the kind first.

#include <string>

#include "support/codec.hpp"

namespace doroze {

enum class FileEventKind { Changed, Created, Removed };

constexpr auto describe(Of<FileEventKind>) {
  return enumeration<FileEventKind>("FileEventKind", "tree", "", "Changed", "Created", "Removed");
}

struct FileEvent {
  FileEventKind kind = FileEventKind::Changed;
  std::string path;
};

constexpr auto describe(Of<FileEvent>) {
  return record<FileEvent>("FileEvent", "tree", "", field("kind", &FileEvent::kind),
                           field("path", &FileEvent::path,
                                 "The file's absolute path; an invalid byte shows as U+FFFD."));
}

}  // namespace doroze
