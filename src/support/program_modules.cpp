#include "support/program_modules.hpp"

#include <dlfcn.h>

#include <string>
#include <system_error>

#ifndef DOROZE_MODULE_DIR_FROM_PROGRAM
#error "DOROZE_MODULE_DIR_FROM_PROGRAM names the installed module folder relative to the program's"
#endif

namespace doroze {

std::vector<std::filesystem::path> program_module_candidates(
    const std::filesystem::path& program_folder, std::string_view name) {
  const std::string file = "lib" + std::string(name) + ".so";
  return {(program_folder / DOROZE_MODULE_DIR_FROM_PROGRAM / file).lexically_normal(),
          program_folder / file};
}

Result<void*> module_symbol_for(const std::filesystem::path& program_folder, std::string_view name,
                                const char* symbol) {
  std::error_code ec;
  std::string tried;
  for (const std::filesystem::path& candidate : program_module_candidates(program_folder, name)) {
    if (!std::filesystem::is_regular_file(candidate, ec)) {
      tried += "\n" + candidate.string() + ": not found";
      continue;
    }
    // Symbols bound lazily and kept local: the module's libraries load with it, and nothing of
    // it leaks into the global namespace of the process. A module stays loaded for the life of
    // the process (its functions are handed out), so it is never closed.
    void* module = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = ::dlerror();
      tried += "\n" + candidate.string() + ": " + (why != nullptr ? why : "cannot be loaded");
      continue;
    }
    void* address = ::dlsym(module, symbol);
    if (address == nullptr) {
      tried += "\n" + candidate.string() + ": no " + symbol;
      continue;
    }
    return address;
  }
  return fail("The module " + std::string(name) + " could not be opened:" + tried);
}

Result<std::filesystem::path> running_program_path() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("The program's own path is unknown: " + ec.message());
  return program;
}

Result<void*> program_module_symbol(std::string_view name, const char* symbol) {
  auto program = running_program_path();
  if (!program) return std::move(program).take_error();
  return module_symbol_for(program->parent_path(), name, symbol);
}

}  // namespace doroze
