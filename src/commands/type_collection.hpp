#pragma once
// Descriptions of the named types that cross the command interface, from which the front end's
// TypeScript types are generated. Field types use the grammar of the command table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.hpp"

namespace doroze {

struct FieldDesc {
  std::string name;
  std::string type;
  std::string doc;
  // The key may be left out when the record is sent (the reader then takes a default).
  bool optional = false;
};

struct VariantDesc {
  std::string name;
  std::string content;            // adjacently tagged: the content's type; empty for none
  std::vector<FieldDesc> fields;  // record-like content (both union forms)
  std::string doc;
};

enum class TypeShape { Placeholder, Record, StringEnum, AdjacentUnion, InternalUnion };

struct TypeDesc {
  std::string name;
  std::string doc;
  TypeShape shape = TypeShape::Placeholder;
  std::vector<FieldDesc> fields;
  std::vector<VariantDesc> variants;
  std::string tag;       // union tag member
  std::string content;   // adjacently tagged: content member
  std::uint64_t id = 0;  // derived from the name and the owning module
};

class TypeCollection {
 public:
  // A type not described yet: the front end sees `unknown` until its owner describes it.
  void placeholder(std::string_view name, std::string_view module);
  void record(std::string_view name, std::string_view module, std::string_view doc,
              std::vector<FieldDesc> fields);
  void string_enum(std::string_view name, std::string_view module, std::string_view doc,
                   std::vector<std::string> variants);
  void adjacent_union(std::string_view name, std::string_view module, std::string_view doc,
                      std::string tag, std::string content, std::vector<VariantDesc> variants);
  void internal_union(std::string_view name, std::string_view module, std::string_view doc,
                      std::string tag, std::vector<VariantDesc> variants);

  const TypeDesc* find(std::string_view name) const;
  const std::vector<TypeDesc>& types() const { return types_; }

 private:
  TypeDesc& slot(std::string_view name, std::string_view module);
  std::vector<TypeDesc> types_;
};

// One command's typed description: its wire arguments (state left out) and its answer.
struct CommandDescription {
  std::string_view name;
  std::vector<std::string_view> doc;
  std::vector<ArgSpec> args;
  std::string_view result;
};

// Every named type, described by its owner.
TypeCollection describe_all_types();

// The 42 descriptions in declaration order.
std::vector<CommandDescription> describe_commands();

// The named types a type expression mentions ("list<TreeNode>" mentions TreeNode).
std::vector<std::string> named_types_in(std::string_view type);

// The TypeScript form of a type expression.
std::string typescript_type(std::string_view type);

// Owners' descriptions.
void describe_config_types(TypeCollection& types);
void describe_formats_types(TypeCollection& types);
void describe_metadata_types(TypeCollection& types);
void describe_sidecar_types(TypeCollection& types);
void describe_feeds_types(TypeCollection& types);
void describe_bookmarks_types(TypeCollection& types);

}  // namespace doroze
