#pragma once
// Modules of this program: shared objects built with it that hold what only some commands need
// (and the heavy libraries behind it), opened on first use instead of at start. A module is
// looked for where the install puts it, relative to the running program's folder, and then in
// that folder itself, where the build tree keeps every program and module side by side. An
// opened module stays for the life of the process, so what it hands out never outlives it.

#include <filesystem>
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

// The same for the running program.
Result<void*> program_module_symbol(std::string_view name, const char* symbol);

}  // namespace doroze
