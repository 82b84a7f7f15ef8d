#pragma once
// The typed description of the records that cross the command interface: every named type once,
// with its fields or variants, so that the front end's TypeScript can be generated from it. The
// codec's tables fill it (support/codec.hpp); nothing here knows a particular record.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace doroze {

// A type as a field, an argument or an answer uses it: a primitive, an anonymous shape described
// in place, or a reference to a named type's entry in its collection.
struct TypeRef {
  enum class Kind : std::uint8_t {
    Text,
    Bool,
    U8,
    U16,
    U32,
    U64,  // sizes in bytes; the front end's number holds them exactly up to 2^53
    I32,
    F32,
    F64,
    Unit,
    Optional,  // inner[0], or null
    List,      // of inner[0]
    Map,       // text keys to inner[0]
    Pair,      // inner[0], then inner[1]
    Named,     // the entry `named` of the collection
    OneOf,     // any one of inner[0], inner[1], ..., told apart by the value itself
  };

  Kind kind = Kind::Unit;
  std::vector<TypeRef> inner;
  std::size_t named = 0;

  static TypeRef primitive(Kind kind) { return TypeRef{kind, {}, 0}; }
  static TypeRef shape(Kind kind, std::vector<TypeRef> inner) {
    return TypeRef{kind, std::move(inner), 0};
  }
  static TypeRef entry(std::size_t index) { return TypeRef{Kind::Named, {}, index}; }
};

struct FieldDesc {
  std::string name;
  TypeRef type;
  std::string doc;
  // The key may be left out when the record is sent (the reader then takes a default).
  bool may_be_absent = false;
};

struct VariantDesc {
  std::string name;
  std::vector<FieldDesc> fields;  // none for a variant without content
};

// Unknown: a type whose owner does not describe it yet; the front end sees `unknown`.
enum class TypeShape { Unknown, Record, StringEnum, AdjacentUnion, InternalUnion };

struct TypeDesc {
  std::string name;
  std::string doc;
  TypeShape shape = TypeShape::Unknown;
  std::vector<FieldDesc> fields;
  std::vector<VariantDesc> variants;  // a string enum's names, or a union's variants
  std::string tag;                    // union tag member
  std::string content;                // adjacently tagged: the content member
  std::uint64_t id = 0;               // derived from the name and the owning module
};

class TypeCollection {
 public:
  // The 64-bit identity of a named type.
  static std::uint64_t identity(std::string_view module, std::string_view name);

  // Fixes the place of a type in the listing before it is described; `describe` later fills it.
  void reserve(std::string_view module, std::string_view name);

  // The registration step of a named type: an entry already there (complete, or a placeholder
  // while its own description runs, which ends recursive types) is answered as it is; otherwise
  // a placeholder is inserted, `fill` describes the type, and the result replaces it.
  template <class Fill>
  TypeRef describe(std::string_view module, std::string_view name, Fill&& fill) {
    const std::size_t index = slot(module, name);
    if (states_[index] != State::Reserved) return TypeRef::entry(index);
    states_[index] = State::Describing;
    TypeDesc desc;
    desc.name = name;
    desc.id = types_[index].id;
    fill(desc, *this);  // may add entries: `types_` is only indexed afterwards
    types_[index] = std::move(desc);
    states_[index] = State::Complete;
    return TypeRef::entry(index);
  }

  const std::vector<TypeDesc>& types() const { return types_; }
  const TypeDesc& at(const TypeRef& named) const { return types_.at(named.named); }

 private:
  enum class State { Reserved, Describing, Complete };

  std::size_t slot(std::string_view module, std::string_view name);

  std::vector<TypeDesc> types_;
  std::vector<State> states_;
};

}  // namespace doroze
