#include "support/files.hpp"

#include <string>

#include "commands/groups.hpp"
#include "formats/format_error.hpp"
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
  if (!handler) return unsupported_format();
  return handler->parse(bytes, path);
}

Reply open_file(CommandCall& call) {
  const std::string& path = call.text(0);
  // Only a regular file is read: a folder, FIFO or device answers at once.
  auto bytes = call.state().runtime->blocking([&] { return read_regular_file(path); });
  if (!bytes) return fail("Failed to read file: " + bytes.error());
  auto parsed = parse_document(*call.state().managed.registry, path, *bytes);
  if (!parsed) return std::move(parsed).take_error();
  return to_json(std::move(*parsed));
}

Reply open_welcome(CommandCall& call) {
  Runtime& runtime = *call.state().runtime;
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
  auto parsed = parse_document(*call.state().managed.registry, welcome.string(), *bytes);
  if (!parsed) return std::move(parsed).take_error();
  return Json::array({lossy_utf8(welcome.native()), to_json(std::move(*parsed))});
}

}  // namespace

void install_files_commands(CommandRoutes& routes) {
  routes.add("open_file", open_file);
  routes.add("open_welcome", open_welcome);
}

}  // namespace doroze
