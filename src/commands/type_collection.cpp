/*
 * Gathers descriptions of named types and translates type expressions such as "list<optional<u8>>"
 * into TypeScript. The owners' describe functions fill one TypeCollection, where each name has a
 * single entry that later descriptions overwrite. The expression functions work on text alone:
 * they peel one wrapper at a time and recurse on what is inside, and a word they don't know counts
 * as a named type.
 */
#include "commands/type_collection.hpp"

#include <stdexcept>

namespace doroze {
namespace {

// The "::" between the parts keeps ("ab", "c") and ("a", "bc") from hashing the same text. The
// cast to unsigned char keeps bytes above 127 from being sign-extended, so ids don't depend on
// whether char is signed.
std::uint64_t fnv1a(std::string_view a, std::string_view b) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string_view part : {a, std::string_view("::"), b}) {
    for (const char c : part) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001b3ull;
    }
  }
  return h;
}

// Must list the same words that typescript_type translates; one missing here would be reported by
// named_types_in as a named type.
bool is_primitive(std::string_view t) {
  for (const char* p : {"text", "bool", "u8", "u16", "u32", "f32", "f64", "unit"}) {
    if (t == p) return true;
  }
  return false;
}

// Splits "A,B" at the top-level comma.
std::pair<std::string_view, std::string_view> split_pair(std::string_view inner) {
  // Commas inside angle brackets belong to a nested type: "pair<u8,u8>,text" splits before "text",
  // where depth is back to 0. Nothing is trimmed, so a space after the comma would stay in the
  // second half.
  int depth = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '<') ++depth;
    if (inner[i] == '>') --depth;
    if (inner[i] == ',' && depth == 0) return {inner.substr(0, i), inner.substr(i + 1)};
  }
  throw std::invalid_argument("pair without two types: " + std::string(inner));
}

// The head includes its "<". For "list<u8>" the head takes 5 of 8 characters and the final ">"
// one, leaving "u8". On false, inner is left untouched.
bool wrapped(std::string_view t, std::string_view head, std::string_view& inner) {
  if (!t.starts_with(head) || !t.ends_with(">")) return false;
  inner = t.substr(head.size(), t.size() - head.size() - 1);
  return true;
}

}  // namespace

// Matches by name alone, so a placeholder and its later description share one entry, whose id
// keeps the module given first. The reference is good only until the next new entry, which may
// move the vector's storage.
TypeDesc& TypeCollection::slot(std::string_view name, std::string_view module) {
  for (TypeDesc& t : types_) {
    if (t.name == name) return t;
  }
  TypeDesc& t = types_.emplace_back();
  t.name = name;
  t.id = fnv1a(module, name);
  return t;
}

void TypeCollection::placeholder(std::string_view name, std::string_view module) {
  slot(name, module);
}

void TypeCollection::record(std::string_view name, std::string_view module, std::string_view doc,
                            std::vector<FieldDesc> fields) {
  TypeDesc& t = slot(name, module);
  t.shape = TypeShape::Record;
  t.doc = doc;
  t.fields = std::move(fields);
}

void TypeCollection::string_enum(std::string_view name, std::string_view module,
                                 std::string_view doc, std::vector<std::string> variants) {
  TypeDesc& t = slot(name, module);
  t.shape = TypeShape::StringEnum;
  t.doc = doc;
  // Describing the same name again replaces the variants instead of appending to them.
  t.variants.clear();
  for (auto& v : variants) t.variants.push_back({std::move(v), "", {}, ""});
}

void TypeCollection::adjacent_union(std::string_view name, std::string_view module,
                                    std::string_view doc, std::string tag, std::string content,
                                    std::vector<VariantDesc> variants) {
  TypeDesc& t = slot(name, module);
  t.shape = TypeShape::AdjacentUnion;
  t.doc = doc;
  t.tag = std::move(tag);
  t.content = std::move(content);
  t.variants = std::move(variants);
}

void TypeCollection::internal_union(std::string_view name, std::string_view module,
                                    std::string_view doc, std::string tag,
                                    std::vector<VariantDesc> variants) {
  TypeDesc& t = slot(name, module);
  t.shape = TypeShape::InternalUnion;
  t.doc = doc;
  t.tag = std::move(tag);
  t.variants = std::move(variants);
}

// Null when the name has no entry. The pointer must not be kept across calls that add types.
const TypeDesc* TypeCollection::find(std::string_view name) const {
  for (const TypeDesc& t : types_) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

TypeCollection describe_all_types() {
  // Entries stay in the order they were first named, so the order of these calls sets the order of
  // types().
  TypeCollection types;
  describe_config_types(types);
  describe_metadata_types(types);
  describe_sidecar_types(types);
  describe_formats_types(types);
  describe_feeds_types(types);
  describe_bookmarks_types(types);
  return types;
}

std::vector<CommandDescription> describe_commands() {
  std::vector<CommandDescription> out;
  for (const CommandSpec& spec : command_table()) {
    out.push_back({spec.name, spec.doc, spec.args, spec.result});
  }
  return out;
}

std::vector<std::string> named_types_in(std::string_view type) {
  std::string_view inner;
  if (is_primitive(type)) return {};
  if (wrapped(type, "optional<", inner) || wrapped(type, "list<", inner) ||
      wrapped(type, "map<", inner)) {
    return named_types_in(inner);
  }
  if (wrapped(type, "pair<", inner)) {
    auto [a, b] = split_pair(inner);
    auto out = named_types_in(a);
    // Left before right, with repeats kept: "pair<TreeNode,TreeNode>" gives TreeNode twice.
    for (auto& n : named_types_in(b)) out.push_back(std::move(n));
    return out;
  }
  return {std::string(type)};
}

std::string typescript_type(std::string_view type) {
  std::string_view inner;
  if (type == "text") return "string";
  if (type == "bool") return "boolean";
  if (type == "unit") return "null";
  if (type == "u8" || type == "u16" || type == "u32" || type == "f32" || type == "f64") {
    return "number";
  }
  if (wrapped(type, "optional<", inner)) return typescript_type(inner) + " | null";
  if (wrapped(type, "list<", inner)) {
    const std::string element = typescript_type(inner);
    // A space marks a form such as "number | null", which needs parentheses: without them the []
    // would bind to null alone. So "list<optional<u8>>" becomes "(number | null)[]".
    return element.find(' ') == std::string::npos ? element + "[]" : "(" + element + ")[]";
  }
  // A map expression names only its value type; keys are always strings.
  if (wrapped(type, "map<", inner)) return "Record<string, " + typescript_type(inner) + ">";
  if (wrapped(type, "pair<", inner)) {
    auto [a, b] = split_pair(inner);
    return "[" + typescript_type(a) + ", " + typescript_type(b) + "]";
  }
  return std::string(type);
}

}  // namespace doroze
