#include "commands/command_table.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "support/ascii.hpp"

namespace doroze {
namespace {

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

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

// Reads one argument into `out`; the error text when it fails. A missing key fails unless the
// argument is optional, which also takes null as no value.
template <class M>
std::optional<std::string> read_argument(const CommandSpec& spec, const ArgDesc& desc,
                                         const CallArguments& call, M& out) {
  if (std::holds_alternative<RawBytes>(call)) {
    return invalid_args(desc.key, spec.name,
                        fmt::format("command {} expected a value for key {} but the IPC call "
                                    "used a bytes payload",
                                    spec.name, desc.key));
  }
  const Json& object = std::get<Json>(call);
  const Json* value = nullptr;
  if (object.is_object()) {
    const auto it = object.find(desc.key);
    if (it != object.end()) value = &*it;
  }
  if (value == nullptr) {
    if (is_optional<M>) return std::nullopt;
    return invalid_args(desc.key, spec.name,
                        fmt::format("command {} missing required key {}", spec.name, desc.key));
  }
  if (auto fault = Codec<M>::read(*value, out)) return invalid_args(desc.key, spec.name, *fault);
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

template <class C>
CommandSpec spec_of(std::size_t index) {
  CommandSpec spec;
  spec.index = index;
  spec.name = C::name;
  if constexpr (requires { C::doc; }) {
    std::string_view doc = C::doc;
    while (!doc.empty()) {
      const std::size_t end = std::min(doc.find('\n'), doc.size());
      spec.doc.push_back(doc.substr(0, end));
      doc.remove_prefix(std::min(end + 1, doc.size()));
    }
  }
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

template <class... C>
std::vector<CommandSpec> build_table(CommandList<C...>) {
  std::size_t index = 0;
  return {spec_of<C>(index++)...};
}

template <class... C>
constexpr std::pair<std::size_t, std::size_t> name_lengths(CommandList<C...>) {
  return {std::min({C::name.size()...}), std::max({C::name.size()...})};
}

}  // namespace

std::string_view state_key_name(StateKey key) {
  switch (key) {
    case StateKey::Registry:
      return "registry";
    case StateKey::Config:
      return "config";
    case StateKey::MetaStore:
      return "metaStore";
    case StateKey::Manager:
      return "manager";
    case StateKey::Window:
      return "window";
  }
  return "";
}

std::span<const CommandSpec> command_table() {
  static const std::vector<CommandSpec> table = build_table(AllCommands{});
  return table;
}

const CommandSpec* find_command(std::string_view name) {
  static constexpr auto kLengths = name_lengths(AllCommands{});
  if (name.size() < kLengths.first || name.size() > kLengths.second) return nullptr;
  for (const CommandSpec& spec : command_table()) {
    if (spec.name.size() == name.size() && spec.name == name) return &spec;
  }
  return nullptr;
}

std::string lower_camel(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (const char c : snake) {
    if (c == '_') {
      upper = !out.empty();
      continue;
    }
    out += upper ? ascii_upper(c) : c;
    upper = false;
  }
  return out;
}

}  // namespace doroze
