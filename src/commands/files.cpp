#include "support/files.hpp"

#include <string>

#include "commands/groups.hpp"
#include "formats/registry.hpp"
#include "formats/welcome_docs.hpp"
#include "main/runtime.hpp"
#include "support/folders.hpp"
#include "support/utf8.hpp"

namespace doroze {
namespace {

// Detection and parsing, shared by both commands once the bytes are read.
Result<ParsedContent> parse_document(const FormatRegistry& registry, const std::string& path,
                                     const std::string& bytes) {
  const FormatHandler* handler = detect_format(registry, path);
  if (!handler) return fail("unsupported format");
  return handler->parse(bytes, path);
}

Result<ParsedContent> open_file(const commands::OpenFile& args, CommandContext& context) {
  // Only a regular file is read: a folder, FIFO or device answers at once.
  auto bytes = context.state().runtime->blocking([&] { return read_regular_file(args.path); });
  if (!bytes) return fail("Failed to read file: " + bytes.error());
  return parse_document(*context.state().managed.registry, args.path, *bytes);
}

Result<std::pair<std::string, ParsedContent>> open_welcome(const commands::OpenWelcome&,
                                                           CommandContext& context) {
  Runtime& runtime = *context.state().runtime;
  const std::filesystem::path folder = default_library_dir();
  const std::filesystem::path welcome = folder / kWelcomeFileName;
  const std::filesystem::path help = folder / kHelpFileName;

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

  auto bytes = runtime.blocking([&] { return read_regular_file(welcome); });
  if (!bytes) return fail("Failed to read welcome doc: " + bytes.error());
  auto parsed = parse_document(*context.state().managed.registry, welcome.string(), *bytes);
  if (!parsed) return std::move(parsed).take_error();
  return std::pair{lossy_utf8(welcome.native()), std::move(*parsed)};
}

}  // namespace

void install_files_commands(CommandRoutes& routes) {
  routes.add<commands::OpenFile>(open_file);
  routes.add<commands::OpenWelcome>(open_welcome);
}

}  // namespace doroze
