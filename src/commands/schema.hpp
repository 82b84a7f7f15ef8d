#pragma once
// How a call the page can make is described: one struct per command. Its members are the
// command's wire arguments, each read by key (the lower-camel-case form of its declared name, a
// leading underscore dropped) with its codec before the body runs; beside them stand the
// command's name, doc text, the managed state it takes and its answer type:
//
//   struct OpenFile {
//     static constexpr std::string_view name = "open_file";
//     static constexpr std::string_view doc = "Open and parse a file, ...";
//     static constexpr StateKeys states{StateKey::Registry};
//     using Answer = ParsedContent;
//     static constexpr auto arguments() { return std::tuple{argument("path", &OpenFile::path)}; }
//     std::string path;
//   };
//
// A table is a CommandList of such structs: the program's commands (command_table.hpp, one header
// per group of them) and the framework's (framework_table.hpp). `build_specs` turns a list into
// the CommandSpecs the dispatchers route by and the bindings generator reads.

#include <algorithm>
#include <any>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/codec.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace doroze {

enum class StateKey { Registry, Config, MetaStore, Manager, Window };

// The state's key as the "state not managed" text names it.
std::string_view state_key_name(StateKey key);

// The managed state a command takes, in the order it is looked up (after the arguments).
struct StateKeys {
  std::array<StateKey, 2> keys{};
  std::size_t count = 0;

  constexpr StateKeys() = default;
  constexpr StateKeys(std::initializer_list<StateKey> list) {
    for (const StateKey key : list) keys.at(count++) = key;
  }
  constexpr const StateKey* begin() const { return keys.data(); }
  constexpr const StateKey* end() const { return keys.data() + count; }
};

// A wire argument: its declared snake_case name and the member it is read into. An optional
// member may be left out or sent as null.
template <class C, class M>
struct ArgumentSchema {
  std::string_view declared;
  M C::*member;
};

template <class C, class M>
constexpr ArgumentSchema<C, M> argument(std::string_view declared, M C::*member) {
  return {declared, member};
}

template <class... C>
struct CommandList {
  static constexpr std::size_t size = sizeof...(C);
};

template <class C, class List>
struct IndexIn;
template <class C, class... All>
struct IndexIn<C, CommandList<All...>> {
  static constexpr std::size_t value = [] {
    std::size_t index = 0;
    const bool found = ((std::is_same_v<C, All> ? true : (++index, false)) || ...);
    return found ? index : sizeof...(All);
  }();
  static_assert(value < sizeof...(All), "not a command of the table");
};

// The position of command C in its table's list.
template <class C, class List>
constexpr std::size_t index_in() {
  return IndexIn<C, List>::value;
}

// What a call carries: a JSON value (normally an object of arguments by key) or a raw byte body.
struct RawBytes {
  std::string bytes;
};
using CallArguments = std::variant<Json, RawBytes>;

struct ArgDesc {
  std::string_view declared;
  std::string key;        // the wire key
  bool optional = false;  // may be left out or sent as null
  TypeRef (*type)(TypeCollection&) = nullptr;
};

// One command of a table, with its struct's facts in a form the dispatchers and the bindings
// generator share.
struct CommandSpec {
  std::size_t index = 0;
  std::string_view name;
  std::vector<std::string_view> doc;  // doc comment lines
  std::vector<StateKey> states;
  std::vector<ArgDesc> args;
  TypeRef (*answer)(TypeCollection&) = nullptr;
  // Reads the call's arguments into the command's struct (held in the std::any), key by key in
  // declaration order; the first failure is the call's error text.
  Result<std::any> (*decode)(const CommandSpec&, const CallArguments&) = nullptr;
};

// "new_config" -> "newConfig", "_path" -> "path".
std::string lower_camel(std::string_view snake);

// The spec of `name` among `specs`, matched byte for byte.
const CommandSpec* find_spec(std::span<const CommandSpec> specs, std::string_view name);

// ---- Building the specs of a table -----------------------------------------------------------

namespace schema_detail {

template <class C>
constexpr auto arguments_of() {
  if constexpr (requires { C::arguments(); }) {
    return C::arguments();
  } else {
    return std::tuple<>{};
  }
}

template <class M>
constexpr bool is_optional = false;
template <class T>
constexpr bool is_optional<std::optional<T>> = true;

// The argument's value in the call, or null when its key is missing; the text of the failure
// when the call carries bytes.
Result<const Json*> find_argument(const CommandSpec& spec, const ArgDesc& desc,
                                  const CallArguments& call);
std::string missing_key(const CommandSpec& spec, const ArgDesc& desc);
std::string refused_value(const CommandSpec& spec, const ArgDesc& desc, std::string_view why);

// Reads one argument into `out`; the error text when it fails. A missing key fails unless the
// argument is optional, which also takes null as no value.
template <class M>
std::optional<std::string> read_argument(const CommandSpec& spec, const ArgDesc& desc,
                                         const CallArguments& call, M& out) {
  auto value = find_argument(spec, desc, call);
  if (!value) return value.error();
  if (*value == nullptr) {
    if (is_optional<M>) return std::nullopt;
    return missing_key(spec, desc);
  }
  if (auto fault = Codec<M>::read(**value, out)) return refused_value(spec, desc, *fault);
  return std::nullopt;
}

// Takes the declared arguments one after another; the first that fails ends the call with its
// text, so later ones are not looked at. Keys that no argument uses are ignored.
template <class C>
Result<std::any> decode_arguments(const CommandSpec& spec, const CallArguments& call) {
  C decoded{};
  std::optional<std::string> error;
  std::size_t index = 0;
  std::apply(
      [&](const auto&... arg) {
        ((error ? void()
                : void(error = read_argument(spec, spec.args[index++], call, decoded.*arg.member))),
         ...);
      },
      arguments_of<C>());
  if (error) return fail(std::move(*error));
  return std::any(std::move(decoded));
}

template <class C>
TypeRef answer_type(TypeCollection& types) {
  return Codec<typename C::Answer>::type(types);
}

std::vector<std::string_view> doc_lines(std::string_view doc);

template <class C>
CommandSpec spec_of(std::size_t index) {
  CommandSpec spec;
  spec.index = index;
  spec.name = C::name;
  if constexpr (requires { C::doc; }) spec.doc = doc_lines(C::doc);
  if constexpr (requires { C::states; }) spec.states.assign(C::states.begin(), C::states.end());
  std::apply(
      [&](const auto&... arg) {
        (spec.args.push_back(
             {arg.declared, lower_camel(arg.declared),
              is_optional<std::remove_cvref_t<decltype(std::declval<C&>().*arg.member)>>,
              &Codec<std::remove_cvref_t<decltype(std::declval<C&>().*arg.member)>>::type}),
         ...);
      },
      arguments_of<C>());
  spec.answer = &answer_type<C>;
  spec.decode = &decode_arguments<C>;
  return spec;
}

}  // namespace schema_detail

// The specs of every command of the list, in its order. Instantiated where the commands' structs
// and their records are complete.
template <class... C>
std::vector<CommandSpec> build_specs(CommandList<C...>) {
  std::size_t index = 0;
  return {schema_detail::spec_of<C>(index++)...};
}

// The shortest and the longest name of the list.
template <class... C>
constexpr std::pair<std::size_t, std::size_t> name_lengths(CommandList<C...>) {
  return {std::min({C::name.size()...}), std::max({C::name.size()...})};
}

}  // namespace doroze
