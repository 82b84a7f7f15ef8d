#include "commands/files.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "commands/groups.hpp"
#include "formats/format_error.hpp"
#include "formats/registry.hpp"
#include "formats/welcome_docs.hpp"
#include "support/file_bytes.hpp"
#include "support/files.hpp"
#include "support/folders.hpp"
#include "support/name_text.hpp"
#include "support/task_runner.hpp"
#include "support/utf8.hpp"
#include "support/utf8_file.hpp"

namespace doroze {
namespace {

// Reads and parses the document at `path`: only a regular file is read (a folder, FIFO or
// device answers at once), and a mapped file that was cut short while it was parsed is read
// again, so no answer stands on bytes the file never held. A format that reads in pieces is fed
// them as they are read, without the file being held whole. `read_failure` prefixes a read error.
Result<ParsedContent> read_document(CommandContext& context, const std::string& path,
                                    std::string_view read_failure) {
  TaskRunner& runtime = *context.state().runtime;
  const FormatHandler* handler = detect_format(*context.state().managed.registry, path);
  if (auto pieces = handler ? handler->parse_in_pieces(path) : nullptr) {
    // Every byte is checked as UTF-8 (by several threads for a large file); the parse is fed
    // only the start its answer needs.
    auto read = runtime.blocking([&]() -> Result<std::optional<Utf8Fault>> {
      auto file = open_regular_file(path);
      if (!file) return fail(file.error());
      auto fault = find_utf8_fault_in_file(file->fd.get(), file->size);
      if (!fault || *fault) return fault;
      std::string buffer(std::min(file->size, kReadPieceSize), '\0');
      auto fed = read_in_pieces(file->fd.get(), file->size, buffer,
                                [&](std::string_view p) { return pieces->feed(p); });
      if (!fed) return fail(fed.error());
      return std::optional<Utf8Fault>();
    });
    if (!read) return fail(std::string(read_failure) + read.error());
    if (*read) return encoding_error(describe_utf8_fault(**read));
    return pieces->finish();
  }
  const FileUse use = handler && handler->changes_own() ? FileUse::change : FileUse::read;
  auto bytes = runtime.blocking([&] { return read_file_bytes(path, use); });
  if (!bytes) return fail(std::string(read_failure) + bytes.error());
  if (!handler) return unsupported_format();
  // The bytes are this call's own, so the parse may change them instead of copying them.
  const std::span<char> own = bytes->writable();
  auto parsed = own.data() != nullptr || bytes->view().empty()
                    ? handler->parse_own(own, path)
                    : handler->parse(bytes->view(), path);
  if (bytes->intact()) return parsed;
  auto copied = runtime.blocking([&] { return read_regular_file(path); });
  if (!copied) return fail(std::string(read_failure) + copied.error());
  return handler->parse_own(*copied, path);
}

Result<ParsedContent> open_file(const commands::OpenFile& args, CommandContext& context) {
  return read_document(context, args.path, "Failed to read file: ");
}

Result<std::pair<std::string, ParsedContent>> open_welcome(const commands::OpenWelcome&,
                                                           CommandContext& context) {
  TaskRunner& runtime = *context.state().runtime;
  const std::filesystem::path folder = default_library_dir();
  const std::filesystem::path welcome = folder / kWelcomeFileName;
  const std::filesystem::path help = folder / kHelpFileName;
  // The page opens, lists and pins the welcome document by this path: one that is not UTF-8
  // would read as another file's.
  auto shown = travelling_path(welcome);
  if (!shown) {
    return fail("Failed to read welcome doc: its path is not UTF-8: " +
                escaped_name(welcome.native()));
  }

  auto prepared = runtime.blocking([&]() -> Result<void> {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("Failed to create Raridar dir: " + os_error(ec.value()));
    if (auto wrote = write_new_file(welcome, welcome_document_text()); !wrote)
      return fail("Failed to write welcome doc: " + wrote.error());
    if (auto wrote = write_new_file(help, help_guide_text()); !wrote)
      return fail("Failed to write help doc: " + wrote.error());
    return {};
  });
  if (!prepared) return std::move(prepared).take_error();

  auto parsed = read_document(context, welcome.string(), "Failed to read welcome doc: ");
  if (!parsed) return std::move(parsed).take_error();
  return std::pair{std::move(*shown), std::move(*parsed)};
}

}  // namespace

void install_files_commands(CommandRoutes& routes) {
  routes.add<commands::OpenFile>(open_file);
  routes.add<commands::OpenWelcome>(open_welcome);
}

}  // namespace doroze
