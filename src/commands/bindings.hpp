#pragma once
// The typed description of the command interface, and the front end's TypeScript generated from
// it (ui/src/lib/generated/, written by doroze-bindgen): the types of the interface and the
// command wrappers; the framework commands' types and bindings; the events and their payloads;
// the settings the page starts from.

#include <string>
#include <string_view>
#include <vector>

#include "support/type_collection.hpp"

namespace doroze {

struct ArgumentDescription {
  std::string_view declared;
  std::string key;
  TypeRef type;
  bool optional = false;
};

// One command's typed description: its wire arguments (state left out) and its answer.
struct CommandDescription {
  std::string_view name;
  std::vector<std::string_view> doc;
  std::vector<ArgumentDescription> args;
  TypeRef result;
};

struct InterfaceDescription {
  TypeCollection types;                      // every named type, each once
  std::vector<CommandDescription> commands;  // in declaration order
};

InterfaceDescription describe_interface();

// The same for the framework's commands, in a collection of their own.
InterfaceDescription describe_framework();

// The TypeScript form of a type.
std::string typescript_type(const TypeRef& type, const TypeCollection& types);

std::string generate_types_ts();
std::string generate_commands_ts();
std::string generate_framework_ts();
std::string generate_events_ts();
std::string generate_defaults_ts();

// Every generated file by name, as doroze-bindgen writes them.
struct GeneratedFile {
  std::string_view name;
  std::string (*generate)();
};
std::vector<GeneratedFile> generated_files();

}  // namespace doroze
