#pragma once
// The program's own commands: one table from which the dispatcher routes calls and from which
// the front end's typed bindings are generated.

#include <span>
#include <string_view>
#include <vector>

namespace doroze {

// Types are written in a small grammar shared with the type descriptions:
// text bool u8 u16 u32 f32 f64 unit optional<X> list<X> map<X> pair<X,Y> and type names.
struct ArgSpec {
  std::string_view declared;  // the body's parameter name, snake_case
  std::string_view key;       // the wire key, lower camel case
  std::string_view type;
};

enum class StateKey { Registry, Config, MetaStore, Manager, Window };

std::string_view state_key_name(StateKey key);

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  std::vector<StateKey> states;  // in the order they are taken, after the arguments
  std::string_view result;
  std::vector<std::string_view> doc;  // doc comment lines
};

// The 42 commands in declaration order.
std::span<const CommandSpec> command_table();

// The entry of `name`, matched byte for byte; names of other lengths than the table's 9 to 21
// bytes are refused without a comparison.
const CommandSpec* find_command(std::string_view name);

// An argument type is optional when it is written optional<...>.
bool is_optional_type(std::string_view type);

}  // namespace doroze
