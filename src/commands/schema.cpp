/*
 * Holds the parts of the command schema that need no templates: looking up a spec by name, finding
 * one argument in a call, wording argument errors and splitting docs into lines. The error texts
 * share one frame that names the key and the command.
 */
#include "commands/schema.hpp"

#include <fmt/format.h>

#include "support/ascii.hpp"

namespace doroze {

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

// An underscore is dropped and capitalizes the next character, except at the start: "ok_label"
// gives "okLabel" and "_open__file_" gives "openFile".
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

const CommandSpec* find_spec(std::span<const CommandSpec> specs, std::string_view name) {
  for (const CommandSpec& spec : specs) {
    if (spec.name.size() == name.size() && spec.name == name) return &spec;
  }
  return nullptr;
}

namespace schema_detail {
namespace {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view why) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, why);
}

}  // namespace

Result<const Json*> find_argument(const CommandSpec& spec, const ArgDesc& desc,
                                  const CallArguments& call) {
  if (std::holds_alternative<RawBytes>(call)) {
    return fail(invalid_args(desc.key, spec.name,
                             fmt::format("command {} expected a value for key {} but the IPC call "
                                         "used a bytes payload",
                                         spec.name, desc.key)));
  }
  const Json& object = std::get<Json>(call);
  // A null pointer means that the key is absent, and a payload that is not an object counts as
  // having no keys. A key present with a JSON null gives a non-null pointer. The pointer refers
  // into `call`, which must outlive it.
  if (!object.is_object()) return static_cast<const Json*>(nullptr);
  const auto it = object.find(desc.key);
  return it == object.end() ? nullptr : &*it;
}

std::string missing_key(const CommandSpec& spec, const ArgDesc& desc) {
  return invalid_args(desc.key, spec.name,
                      fmt::format("command {} missing required key {}", spec.name, desc.key));
}

std::string refused_value(const CommandSpec& spec, const ArgDesc& desc, std::string_view why) {
  return invalid_args(desc.key, spec.name, why);
}

std::vector<std::string_view> doc_lines(std::string_view doc) {
  std::vector<std::string_view> lines;
  while (!doc.empty()) {
    // Without a newline, find gives npos and the end is clamped to the size. Empty lines in the
    // middle are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
    const std::size_t end = std::min(doc.find('\n'), doc.size());
    lines.push_back(doc.substr(0, end));
    doc.remove_prefix(std::min(end + 1, doc.size()));
  }
  return lines;
}

}  // namespace schema_detail

}  // namespace doroze
