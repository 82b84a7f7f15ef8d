#pragma once
// Modules of this program: shared objects built with it that hold what only some commands need
// (and the heavy libraries behind it), opened on first use instead of at start. A module is
// looked for where the install puts it, relative to the running program's folder, and then in
// that folder itself, where the build tree keeps every program and module side by side. An
// opened module stays for the life of the process, so what it hands out never outlives it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace doroze {

// Where the module named `name` ("doroze-pictures") is looked for, in turn, for a program in
// `program_folder`.
std::vector<std::filesystem::path> program_module_candidates(
    const std::filesystem::path& program_folder, std::string_view name);

// The address of `symbol` in the first candidate that opens for a program in `program_folder`;
// the failure tells each place tried and why it did not open.
Result<void*> module_symbol_for(const std::filesystem::path& program_folder, std::string_view name,
                                const char* symbol);

// The running program's file as the system names it now: once an update has been renamed over
// it, the name ends in " (deleted)", so a caller that needs the file keeps what it read at start.
Result<std::filesystem::path> running_program_path();

// The same for the running program.
Result<void*> program_module_symbol(std::string_view name, const char* symbol);

// The table a module of the running program exports as `const Table* symbol()`, checked to be of
// this build (its first member, `abi`, equals `abi`).
template <class Table>
Result<const Table*> program_module_table(std::string_view name, const char* symbol,
                                          std::uint32_t abi) {
  auto entry = program_module_symbol(name, symbol);
  if (!entry) return std::move(entry).take_error();
  using Entry = const Table* (*)();
  const Table* table = reinterpret_cast<Entry>(*entry)();
  if (table == nullptr || table->abi != abi)
    return fail("The module " + std::string(name) + " is of another build");
  return table;
}

}  // namespace doroze
