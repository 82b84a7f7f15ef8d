#pragma once
// The field-table codec. Every record that is stored in a file or crosses the command interface
// has one table, beside its struct, naming each field's JSON key, member, codec, whether its key
// may be left out, and doc text. That table drives strict reading (`read_json`), writing (a
// tree with `to_json`, or text straight from the value with `to_pretty` and `to_compact`) and
// the typed description the front end's TypeScript comes from (`describe_type`):
//
//   constexpr auto describe(Of<DirectoryConfig>) {
//     return record<DirectoryConfig>(
//         "DirectoryConfig", "config", "Per-directory configuration.",
//         field("path", &DirectoryConfig::path),
//         field("enabled_formats", &DirectoryConfig::enabled_formats, "Which formats ..."));
//   }
//
// Besides records there are string enums (`enumeration`), tagged unions (`adjacently_tagged`,
// `internally_tagged`) whose variants hold inline records, and types not described yet
// (`not_described`). Text, bool, u8/u16/u32/u64, i32, f32, f64, Unit, std::optional,
// std::vector, std::map with text keys, std::pair and `OneOf` have their codecs here.
//
// Reading, the same for files and command arguments:
// - A record is an object (keys in any order, unknown keys skipped) or an array of its field
//   values in declaration order.
// - In an object the keys are examined in the byte order of their names and the first present
//   key whose value is refused gives the fault; only when every present key is valid is the
//   first missing one reported, in declaration order ("missing field `x`"). A key may be
//   missing when its field may be absent (it keeps its default) or holds an optional.
// - In an array every field needs its element except trailing ones that may be absent; the
//   record's `ArrayLength` says when a wrong length is reported.
// - null is only taken by an optional. Integers must fit their width, written without fraction.
// - An enum is its name as a string, or (`NameOrTagged`) an object whose single key is the name
//   and whose value is null.
// The texts are those of `json_kind` ("invalid type: integer `5`, expected a string").
// Text is parsed into a value by `parse_strict` only (support/json.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "support/json.hpp"
#include "support/json_text.hpp"
#include "support/result.hpp"
#include "support/type_collection.hpp"

namespace doroze {

// Names a type to the `describe` function that gives its table (found by argument lookup).
template <class T>
struct Of {};

// Why a value was refused; empty when it was taken.
using Fault = std::optional<std::string>;

// The value of a command that answers nothing; written as null.
struct Unit {
  bool operator==(const Unit&) const = default;
};

// Reading, writing and describing one C++ type; specialised below and for every type with a
// table. Each has `type(TypeCollection&)`, `write(value, out)` and `read(json, out)`. Writing
// goes value by value to a JsonTreeWriter (a tree, moving out of an rvalue) or a TextWriter (the
// text of a file or an answer, without building the tree).
template <class T>
struct Codec;

template <class T>
concept Described = requires {
  describe(Of<T>{});
};

// ---- Tables ----------------------------------------------------------------------------------

template <class R, class M, class C = Codec<M>>
struct FieldSchema {
  using Record = R;
  using Member = M;
  using MemberCodec = C;

  std::string_view key;
  M R::*member;
  std::string_view doc;
  bool absent_allowed = false;

  // The key may be left out, in an object and at the end of an array; the field keeps the
  // record's default and the front end's type marks it optional.
  constexpr FieldSchema may_be_absent() const {
    FieldSchema copy = *this;
    copy.absent_allowed = true;
    return copy;
  }
};

// A field read and written by its member's codec, or by `C` when one is given.
template <class C = void, class R, class M>
constexpr auto field(std::string_view key, M R::*member, std::string_view doc = {}) {
  using Chosen = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;
  return FieldSchema<R, M, Chosen>{key, member, doc, false};
}

// When an array of the wrong length is refused.
enum class ArrayLength {
  ReadInOrder,   // elements first; then "expected fewer elements in array" for extra ones
  CheckedFirst,  // before any element: "expected struct X with N elements" either way
};

template <class R, class... F>
struct RecordSchema {
  std::string_view name;
  std::string_view module;  // empty for an inline record, described where it is used
  std::string_view doc;
  std::tuple<F...> fields;
  ArrayLength array_length = ArrayLength::ReadInOrder;

  constexpr RecordSchema length_checked_first() const {
    RecordSchema copy = *this;
    copy.array_length = ArrayLength::CheckedFirst;
    return copy;
  }
};

// A named record, registered once in the type collection.
template <class R, class... F>
constexpr RecordSchema<R, F...> record(std::string_view name, std::string_view module,
                                       std::string_view doc, F... fields) {
  return {name, module, doc, std::tuple<F...>{fields...}, ArrayLength::ReadInOrder};
}

// A record described in place: the content of a union's variant. No fields: no content.
template <class R, class... F>
constexpr RecordSchema<R, F...> inline_record(std::string_view name, F... fields) {
  return {name, {}, {}, std::tuple<F...>{fields...}, ArrayLength::ReadInOrder};
}

enum class EnumForm {
  NameOrTagged,  // "Top", or {"Top": null}
  NameOnly,      // "Top" only, with the reader's own expectation text
};

// The values 0 to N-1 of the enum, by name.
template <class E, std::size_t N>
struct EnumSchema {
  std::string_view name;
  std::string_view module;
  std::string_view doc;
  std::array<std::string_view, N> names;
  EnumForm form = EnumForm::NameOrTagged;
  std::string_view expecting;  // NameOnly: what a value that is not a string was expected to be

  constexpr EnumSchema names_only(std::string_view what) const {
    EnumSchema copy = *this;
    copy.form = EnumForm::NameOnly;
    copy.expecting = what;
    return copy;
  }
};

template <class E, class... S>
constexpr EnumSchema<E, sizeof...(S)> enumeration(std::string_view name, std::string_view module,
                                                  std::string_view doc, S... names) {
  static_assert(std::is_enum_v<E>);
  return {name, module, doc, {std::string_view(names)...}, EnumForm::NameOrTagged, {}};
}

enum class Tagging {
  Adjacent,  // {"format": "Markdown", "data": {...}}
  Internal,  // {"type": "Folder", "name": ...}
};

template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};

// A union of records: `U` is a std::variant, or a struct whose `member` holds one. Variant
// names stand in the order of the std::variant's alternatives, each an inline record.
template <class U, class V, std::size_t N>
struct UnionSchema {
  std::string_view name;
  std::string_view module;
  std::string_view doc;
  Tagging tagging;
  std::string_view tag;
  std::string_view content;  // adjacent only
  std::array<std::string_view, N> names;
  V U::*member = nullptr;  // null when U is the variant itself
};

template <class U, class... S>
requires(
    is_variant<U>::value &&
    (std::is_convertible_v<S, std::string_view> &&
     ...)) constexpr UnionSchema<U, U, sizeof...(S)> adjacently_tagged(std::string_view name,
                                                                       std::string_view module,
                                                                       std::string_view doc,
                                                                       std::string_view tag,
                                                                       std::string_view content,
                                                                       S... names) {
  static_assert(sizeof...(S) == std::variant_size_v<U>);
  return {name, module, doc, Tagging::Adjacent, tag, content, {std::string_view(names)...}};
}

template <class U, class... S>
requires(is_variant<U>::value &&
         (std::is_convertible_v<S, std::string_view> &&
          ...)) constexpr UnionSchema<U, U, sizeof...(S)> internally_tagged(std::string_view name,
                                                                            std::string_view module,
                                                                            std::string_view doc,
                                                                            std::string_view tag,
                                                                            S... names) {
  static_assert(sizeof...(S) == std::variant_size_v<U>);
  return {name, module, doc, Tagging::Internal, tag, {}, {std::string_view(names)...}};
}

template <class U, class V, class... S>
requires(is_variant<V>::value &&
         (std::is_convertible_v<S, std::string_view> &&
          ...)) constexpr UnionSchema<U, V, sizeof...(S)> internally_tagged(std::string_view name,
                                                                            std::string_view module,
                                                                            std::string_view doc,
                                                                            std::string_view tag,
                                                                            V U::*member,
                                                                            S... names) {
  static_assert(sizeof...(S) == std::variant_size_v<V>);
  return {name, module, doc, Tagging::Internal, tag, {}, {std::string_view(names)...}, member};
}

// A named type whose owner does not describe it yet: the front end sees `unknown`, and nothing
// reads or writes it.
struct NotDescribedSchema {
  std::string_view name;
  std::string_view module;
};

constexpr NotDescribedSchema not_described(std::string_view name, std::string_view module) {
  return {name, module};
}

// ---- Texts of the readers --------------------------------------------------------------------

namespace codec_text {
// "invalid type: {json_kind}, expected {what}"
std::string invalid_type(const Json& value, std::string_view what);
// "invalid value: {json_kind}, expected {what}"
std::string invalid_value(const Json& value, std::string_view what);
std::string missing_field(std::string_view key);
// `a`, `a` or `b`, `a`, `b` or `c`
std::string names_or(const std::string_view* names, std::size_t count);
// one of `a`, `b`, `c`
std::string names_one_of(const std::string_view* names, std::size_t count);
}  // namespace codec_text

// An rvalue member of an rvalue owner, otherwise an lvalue: lets writers move out of
// temporaries (a parsed document's text is handed over without a copy).
template <class Owner, class T>
constexpr decltype(auto) forward_like(T& value) {
  if constexpr (std::is_lvalue_reference_v<Owner>) {
    return (value);
  } else {
    return std::move(value);
  }
}

// ---- Primitives ------------------------------------------------------------------------------

template <>
struct Codec<std::string> {
  static TypeRef type(TypeCollection&) { return TypeRef::primitive(TypeRef::Kind::Text); }
  template <class V, class Out>
  static void write(V&& text, Out& out) {
    out.string(std::forward<V>(text));
  }
  static Fault read(const Json& value, std::string& out);
};

template <>
struct Codec<bool> {
  static TypeRef type(TypeCollection&) { return TypeRef::primitive(TypeRef::Kind::Bool); }
  template <class Out>
  static void write(bool value, Out& out) {
    out.boolean(value);
  }
  static Fault read(const Json& value, bool& out);
};

namespace codec_detail {
Fault read_unsigned(const Json& value, std::uint64_t max, std::string_view what,
                    std::uint64_t& out);
}

template <class N>
requires(std::is_same_v<N, std::uint8_t> || std::is_same_v<N, std::uint16_t> ||
         std::is_same_v<N, std::uint32_t> || std::is_same_v<N, std::uint64_t>) struct Codec<N> {
  static constexpr TypeRef::Kind kKind = sizeof(N) == 1   ? TypeRef::Kind::U8
                                         : sizeof(N) == 2 ? TypeRef::Kind::U16
                                         : sizeof(N) == 4 ? TypeRef::Kind::U32
                                                          : TypeRef::Kind::U64;
  static constexpr std::string_view kName = sizeof(N) == 1   ? "u8"
                                            : sizeof(N) == 2 ? "u16"
                                            : sizeof(N) == 4 ? "u32"
                                                             : "u64";

  static TypeRef type(TypeCollection&) { return TypeRef::primitive(kKind); }
  template <class Out>
  static void write(N value, Out& out) {
    out.unsigned_integer(value);
  }
  static Fault read(const Json& value, N& out) {
    std::uint64_t n = 0;
    if (auto fault = codec_detail::read_unsigned(value, std::numeric_limits<N>::max(), kName, n)) {
      return fault;
    }
    out = static_cast<N>(n);
    return std::nullopt;
  }
};

// A signed 32-bit integer (window positions, which may lie left of or above the first monitor).
template <>
struct Codec<std::int32_t> {
  static TypeRef type(TypeCollection&) { return TypeRef::primitive(TypeRef::Kind::I32); }
  template <class Out>
  static void write(std::int32_t value, Out& out) {
    out.integer(value);
  }
  static Fault read(const Json& value, std::int32_t& out);
};

// Any JSON number, kept as the nearest 32-bit value; written as the shortest decimal that reads
// back as the same float (0.8, never 0.800000011920929).
template <>
struct Codec<float> {
  static TypeRef type(TypeCollection&) { return TypeRef::primitive(TypeRef::Kind::F32); }
  template <class Out>
  static void write(float value, Out& out) {
    out.floating(f32_json(value).get<double>());
  }
  static Fault read(const Json& value, float& out);
};

template <>
struct Codec<double> {
  static TypeRef type(TypeCollection&) { return TypeRef::primitive(TypeRef::Kind::F64); }
  template <class Out>
  static void write(double value, Out& out) {
    out.floating(value);
  }
  static Fault read(const Json& value, double& out);
};

template <>
struct Codec<Unit> {
  static TypeRef type(TypeCollection&) { return TypeRef::primitive(TypeRef::Kind::Unit); }
  template <class Out>
  static void write(const Unit&, Out& out) {
    out.null();
  }
  static Fault read(const Json& value, Unit&);
};

// ---- Shapes ----------------------------------------------------------------------------------

template <class T>
struct Codec<std::optional<T>> {
  static TypeRef type(TypeCollection& types) {
    return TypeRef::shape(TypeRef::Kind::Optional, {Codec<T>::type(types)});
  }
  template <class V, class Out>
  static void write(V&& value, Out& out) {
    if (!value) {
      out.null();
    } else {
      Codec<T>::write(*std::forward<V>(value), out);
    }
  }
  static Fault read(const Json& value, std::optional<T>& out) {
    if (value.is_null()) {
      out.reset();
      return std::nullopt;
    }
    out.emplace();
    if (auto fault = Codec<T>::read(value, *out)) {
      out.reset();
      return fault;
    }
    return std::nullopt;
  }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
  static TypeRef type(TypeCollection& types) {
    return TypeRef::shape(TypeRef::Kind::List, {Codec<T>::type(types)});
  }
  template <class V, class Out>
  static void write(V&& list, Out& out) {
    out.begin_array(list.size());
    if constexpr (std::is_same_v<T, bool>) {
      for (const bool item : list) Codec<bool>::write(item, out);  // elements are proxies
    } else {
      for (auto& item : list) Codec<T>::write(forward_like<V>(item), out);
    }
    out.end_array();
  }
  static Fault read(const Json& value, std::vector<T, A>& out) {
    if (!value.is_array()) return codec_text::invalid_type(value, "a sequence");
    std::vector<T, A> items(value.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto fault = Codec<T>::read(value[i], items[i])) return fault;
    }
    out = std::move(items);
    return std::nullopt;
  }
};

template <class T, class Compare, class A>
struct Codec<std::map<std::string, T, Compare, A>> {
  static TypeRef type(TypeCollection& types) {
    return TypeRef::shape(TypeRef::Kind::Map, {Codec<T>::type(types)});
  }
  template <class V, class Out>
  static void write(V&& map, Out& out) {
    out.begin_object(map.size());
    for (auto& [key, item] : map) {
      out.key(key);
      Codec<T>::write(forward_like<V>(item), out);
    }
    out.end_object();
  }
  static Fault read(const Json& value, std::map<std::string, T, Compare, A>& out) {
    if (!value.is_object()) return codec_text::invalid_type(value, "a map");
    std::map<std::string, T, Compare, A> items;
    for (auto it = value.begin(); it != value.end(); ++it) {
      T item{};
      if (auto fault = Codec<T>::read(it.value(), item)) return fault;
      items.emplace(it.key(), std::move(item));
    }
    out = std::move(items);
    return std::nullopt;
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static TypeRef type(TypeCollection& types) {
    TypeRef first = Codec<A>::type(types);
    TypeRef second = Codec<B>::type(types);
    return TypeRef::shape(TypeRef::Kind::Pair, {std::move(first), std::move(second)});
  }
  template <class V, class Out>
  static void write(V&& pair, Out& out) {
    out.begin_array(2);
    Codec<A>::write(forward_like<V>(pair.first), out);
    Codec<B>::write(forward_like<V>(pair.second), out);
    out.end_array();
  }
  static Fault read(const Json& value, std::pair<A, B>& out) {
    if (!value.is_array()) return codec_text::invalid_type(value, "a tuple of size 2");
    if (value.size() != 2) {
      return "invalid length " + std::to_string(value.size()) + ", expected a tuple of size 2";
    }
    if (auto fault = Codec<A>::read(value[0], out.first)) return fault;
    return Codec<B>::read(value[1], out.second);
  }
};

// One of several shapes that the value itself tells apart, with no tag: a text or a list of
// texts. Written as the alternative it holds; read as the first alternative that takes the value.
template <class... T>
struct OneOf {
  std::variant<T...> value;
  bool operator==(const OneOf&) const = default;
};

template <class... T>
struct Codec<OneOf<T...>> {
  static TypeRef type(TypeCollection& types) {
    return TypeRef::shape(TypeRef::Kind::OneOf, {Codec<T>::type(types)...});
  }
  template <class V, class Out>
  static void write(V&& one, Out& out) {
    std::visit(
        [&](auto&& held) {
          using H = std::remove_cvref_t<decltype(held)>;
          Codec<H>::write(std::forward<decltype(held)>(held), out);
        },
        forward_like<V>(one.value));
  }
  static Fault read(const Json& value, OneOf<T...>& out) {
    bool taken = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((taken || (taken = read_as<I>(value, out))), ...);
    }
    (std::index_sequence_for<T...>{});
    if (taken) return std::nullopt;
    return codec_text::invalid_type(value, "one of its forms");
  }

 private:
  template <std::size_t I>
  static bool read_as(const Json& value, OneOf<T...>& out) {
    std::variant_alternative_t<I, std::variant<T...>> alternative{};
    if (Codec<decltype(alternative)>::read(value, alternative)) return false;
    out.value.template emplace<I>(std::move(alternative));
    return true;
  }
};

// ---- Records ---------------------------------------------------------------------------------

namespace codec_detail {

template <class Tuple, class Fn>
constexpr void for_each_field(const Tuple& fields, Fn&& fn) {
  std::apply([&](const auto&... f) { (fn(f), ...); }, fields);
}

// Runs `fn` on field `index` of the tuple.
template <class Tuple, class Fn>
Fault on_field(const Tuple& fields, std::size_t index, Fn&& fn) {
  Fault fault;
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((i++ == index ? (void)(fault = fn(f)) : (void)0), ...); },
             fields);
  return fault;
}

template <class F>
constexpr bool holds_optional = false;
template <class R, class T, class C>
constexpr bool holds_optional<FieldSchema<R, std::optional<T>, C>> = true;

template <class F>
constexpr bool missing_key_allowed(const F& f) {
  return f.absent_allowed || holds_optional<F>;
}

// What a record was expected to be, in the readers' texts: "struct DorozeConfig", or
// "struct variant ParsedContent::Markdown"; built only for a fault.
struct Expected {
  std::string_view kind;
  std::string_view owner;  // the union, for a variant
  std::string_view name;
  std::string text() const;
};

std::string wrong_length(std::size_t got, const Expected& what, std::size_t fields);
std::string too_many_elements(std::size_t got);

template <class Schema>
constexpr std::size_t field_count(const Schema& schema) {
  return std::tuple_size_v<decltype(schema.fields)>;
}

// Writes the record's fields as members of the open object, in declaration order.
template <class Schema, class V, class Out>
void write_fields(const Schema& schema, V&& value, Out& out) {
  for_each_field(schema.fields, [&](const auto& f) {
    using C = typename std::decay_t<decltype(f)>::MemberCodec;
    out.key(f.key);
    C::write(forward_like<V>(value.*f.member), out);
  });
}

template <class Schema, class R>
Fault read_fields(const Schema& schema, const Expected& what, const Json& value, R& out) {
  constexpr std::size_t count = std::tuple_size_v<decltype(schema.fields)>;
  if (value.is_object()) {
    const auto keys =
        std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.key...}; },
                   schema.fields);
    std::array<bool, count> seen{};
    Fault fault;
    const std::string* fault_key = nullptr;
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      // A fault at a key that sorts earlier would be reported instead: keys after it need no
      // reading.
      if (fault_key != nullptr && !(key < *fault_key)) continue;
      std::size_t index = 0;
      while (index < count && keys[index] != key) ++index;
      if (index == count) continue;  // unknown keys are skipped
      seen[index] = true;
      Fault refused = on_field(schema.fields, index, [&](const auto& f) -> Fault {
        using C = typename std::decay_t<decltype(f)>::MemberCodec;
        return C::read(it.value(), out.*f.member);
      });
      if (refused) {
        fault = std::move(refused);
        fault_key = &key;
      }
    }
    if (fault) return fault;
    std::size_t index = 0;
    for_each_field(schema.fields, [&](const auto& f) {
      if (!fault && !seen[index] && !missing_key_allowed(f))
        fault = codec_text::missing_field(f.key);
      ++index;
    });
    return fault;
  }
  if (value.is_array()) {
    const std::size_t size = value.size();
    if (schema.array_length == ArrayLength::CheckedFirst) {
      std::size_t required = 0, index = 0;
      for_each_field(schema.fields, [&](const auto& f) {
        ++index;
        if (!f.absent_allowed) required = index;
      });
      if (size < required || size > count) return wrong_length(size, what, count);
    }
    Fault fault;
    std::size_t index = 0;
    for_each_field(schema.fields, [&](const auto& f) {
      if (fault) return;
      const std::size_t i = index++;
      using C = typename std::decay_t<decltype(f)>::MemberCodec;
      if (i < size) {
        fault = C::read(value[i], out.*f.member);
      } else if (!f.absent_allowed) {
        fault = wrong_length(size, what, count);
      }
    });
    if (fault) return fault;
    if (size > count) return too_many_elements(size);
    return std::nullopt;
  }
  return codec_text::invalid_type(value, what.text());
}

template <class Schema>
std::vector<FieldDesc> describe_fields(const Schema& schema, TypeCollection& types) {
  std::vector<FieldDesc> out;
  for_each_field(schema.fields, [&](const auto& f) {
    using C = typename std::decay_t<decltype(f)>::MemberCodec;
    out.push_back({std::string(f.key), C::type(types), std::string(f.doc), f.absent_allowed});
  });
  return out;
}

template <class S>
struct SchemaKind;

}  // namespace codec_detail

// The codec of every type with a table, by the table's kind.
template <Described T>
struct Codec<T> : codec_detail::SchemaKind<decltype(describe(Of<T>{}))>::template For<T> {};

namespace codec_detail {

template <class R, class... F>
struct SchemaKind<RecordSchema<R, F...>> {
  template <class T>
  struct For {
    static constexpr RecordSchema<R, F...> schema = describe(Of<T>{});

    static TypeRef type(TypeCollection& types) {
      return types.describe(schema.module, schema.name, [](TypeDesc& desc, TypeCollection& all) {
        desc.doc = schema.doc;
        desc.shape = TypeShape::Record;
        desc.fields = describe_fields(schema, all);
      });
    }
    template <class V, class Out>
    static void write(V&& value, Out& out) {
      out.begin_object(field_count(schema));
      write_fields(schema, std::forward<V>(value), out);
      out.end_object();
    }
    static Fault read(const Json& value, T& out) {
      out = T{};
      return read_fields(schema, Expected{"struct", {}, schema.name}, value, out);
    }
  };
};

Fault read_enum_name(const Json& value, const std::string_view* names, std::size_t count,
                     EnumForm form, std::string_view expecting, std::size_t& index);

template <class E, std::size_t N>
struct SchemaKind<EnumSchema<E, N>> {
  template <class T>
  struct For {
    static constexpr EnumSchema<E, N> schema = describe(Of<T>{});

    static TypeRef type(TypeCollection& types) {
      return types.describe(schema.module, schema.name, [](TypeDesc& desc, TypeCollection&) {
        desc.doc = schema.doc;
        desc.shape = TypeShape::StringEnum;
        for (const std::string_view n : schema.names) desc.variants.push_back({std::string(n), {}});
      });
    }
    static std::string_view name_of(E value) {
      return schema.names.at(static_cast<std::size_t>(value));
    }
    template <class Out>
    static void write(E value, Out& out) {
      out.string(name_of(value));
    }
    static Fault read(const Json& value, E& out) {
      std::size_t index = 0;
      if (auto fault =
              read_enum_name(value, schema.names.data(), N, schema.form, schema.expecting, index)) {
        return fault;
      }
      out = static_cast<E>(index);
      return std::nullopt;
    }
  };
};

Fault read_union_tag(const Json& value, std::string_view tag, const Expected& what,
                     const std::string_view* names, std::size_t count, std::size_t& index);

template <class U, class V, std::size_t N>
struct SchemaKind<UnionSchema<U, V, N>> {
  template <class T>
  struct For {
    static constexpr UnionSchema<U, V, N> schema = describe(Of<T>{});

    template <class W>
    static decltype(auto) variant_of(W&& value) {
      if constexpr (std::is_same_v<U, V>) {
        return std::forward<W>(value);
      } else {
        return (std::forward<W>(value).*schema.member);
      }
    }

    template <std::size_t I>
    using Alternative = std::variant_alternative_t<I, V>;

    template <std::size_t I>
    static constexpr auto content_schema() {
      return describe(Of<Alternative<I>>{});
    }

    template <std::size_t I>
    static constexpr bool has_content() {
      return std::tuple_size_v<decltype(content_schema<I>().fields)> > 0;
    }

    static TypeRef type(TypeCollection& types) {
      return types.describe(schema.module, schema.name, [](TypeDesc& desc, TypeCollection& all) {
        desc.doc = schema.doc;
        desc.shape = schema.tagging == Tagging::Adjacent ? TypeShape::AdjacentUnion
                                                         : TypeShape::InternalUnion;
        desc.tag = schema.tag;
        desc.content = schema.content;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
          (desc.variants.push_back(
               {std::string(schema.names[I]), describe_fields(content_schema<I>(), all)}),
           ...);
        }
        (std::make_index_sequence<N>{});
      });
    }

    template <class W, class Out>
    static void write(W&& value, Out& out) {
      decltype(auto) held = variant_of(std::forward<W>(value));
      write_held(std::forward<decltype(held)>(held), out, std::make_index_sequence<N>{});
    }

    template <class H, class Out, std::size_t... I>
    static void write_held(H&& held, Out& out, std::index_sequence<I...>) {
      ((held.index() == I ? write_alternative<I>(forward_like<H>(std::get<I>(held)), out) : void()),
       ...);
    }

    // The tag first; then the content under its own key, or the fields beside the tag.
    template <std::size_t I, class A, class Out>
    static void write_alternative(A&& alternative, Out& out) {
      constexpr std::size_t fields = field_count(content_schema<I>());
      constexpr bool adjacent = schema.tagging == Tagging::Adjacent;
      out.begin_object(fields == 0 ? 1 : adjacent ? 2 : 1 + fields);
      out.key(schema.tag);
      out.string(schema.names[I]);
      if constexpr (fields > 0 && adjacent) {
        out.key(schema.content);
        out.begin_object(fields);
        write_fields(content_schema<I>(), std::forward<A>(alternative), out);
        out.end_object();
      } else if constexpr (fields > 0) {
        write_fields(content_schema<I>(), std::forward<A>(alternative), out);
      }
      out.end_object();
    }

    static Fault read(const Json& value, T& out) {
      out = T{};
      std::size_t index = 0;
      const Expected what{
          schema.tagging == Tagging::Adjacent ? "adjacently tagged enum" : "internally tagged enum",
          {},
          schema.name};
      if (auto fault = read_union_tag(value, schema.tag, what, schema.names.data(), N, index)) {
        return fault;
      }
      Fault fault;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((index == I ? (void)(fault = read_alternative<I>(value, variant_of(out))) : (void)0), ...);
      }
      (std::make_index_sequence<N>{});
      return fault;
    }

    template <std::size_t I>
    static Fault read_alternative(const Json& value, V& held) {
      auto& alternative = held.template emplace<I>();
      if constexpr (!has_content<I>()) {
        return std::nullopt;
      } else {
        const Expected what{"struct variant", schema.name, schema.names[I]};
        if constexpr (schema.tagging == Tagging::Internal) {
          return read_fields(content_schema<I>(), what, value, alternative);
        } else {
          const auto content = value.find(schema.content);
          if (content == value.end()) return codec_text::missing_field(schema.content);
          return read_fields(content_schema<I>(), what, *content, alternative);
        }
      }
    }
  };
};

template <>
struct SchemaKind<NotDescribedSchema> {
  template <class T>
  struct For {
    static constexpr NotDescribedSchema schema = describe(Of<T>{});
    static TypeRef type(TypeCollection& types) {
      return types.describe(schema.module, schema.name, [](TypeDesc&, TypeCollection&) {});
    }
  };
};

}  // namespace codec_detail

// ---- Entry points ----------------------------------------------------------------------------

// Builds a tree value by value; strings of an rvalue are moved in.
class JsonTreeWriter {
 public:
  void null() { place(Json(nullptr)); }
  void boolean(bool value) { place(Json(value)); }
  void integer(std::int64_t value) { place(Json(value)); }
  void unsigned_integer(std::uint64_t value) { place(Json(value)); }
  void floating(double value) { place(Json(value)); }
  void string(std::string&& text) { place(Json(std::move(text))); }
  void string(std::string_view text) { place(Json(std::string(text))); }
  void begin_object(std::size_t members) {
    open(Json::object()).get_ref<Json::object_t&>().reserve(members);
  }
  void key(std::string_view key) { key_ = key; }
  void end_object() { open_.pop_back(); }
  void begin_array(std::size_t elements) {
    open(Json::array()).get_ref<Json::array_t&>().reserve(elements);
  }
  void end_array() { open_.pop_back(); }

  Json take() { return std::move(root_); }

 private:
  // Only the innermost open container grows, so the pointers to the outer ones stay valid.
  Json& place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      auto& items = container.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return items.back();
    }
    // The tables' keys are unique, so members are appended without the object's look-up.
    auto& members = container.get_ref<Json::object_t&>();
    members.emplace_back(std::move(key_), std::move(value));
    return members.back().second;
  }
  Json& open(Json container) {
    Json& placed = place(std::move(container));
    open_.push_back(&placed);
    return placed;
  }

  Json root_;
  std::vector<Json*> open_;
  std::string key_;
};

template <class T>
concept Writable = requires(T&& value, JsonTreeWriter& out) {
  Codec<std::remove_cvref_t<T>>::write(std::forward<T>(value), out);
};

// The JSON form of a value; an rvalue is moved from.
template <class T>
requires Writable<T> Json to_json(T&& value) {
  JsonTreeWriter out;
  Codec<std::remove_cvref_t<T>>::write(std::forward<T>(value), out);
  return out.take();
}

// The text forms of a value, written without building its tree: the same bytes as
// to_pretty(to_json(value)) and to_compact(to_json(value)). For `expected_bytes` see
// TextWriter.
template <class T>
requires(Writable<const T&> && !std::is_same_v<T, Json>) std::string
    to_pretty(const T& value, std::size_t expected_bytes = 0) {
  TextWriter<Pretty> out(expected_bytes);
  Codec<T>::write(value, out);
  return out.take();
}

template <class T>
requires(Writable<const T&> && !std::is_same_v<T, Json>) std::string to_compact(const T& value) {
  TextWriter<Compact> out;
  Codec<T>::write(value, out);
  return out.take();
}

// The compact text of a value, written without building its tree: the same bytes as
// to_compact(to_json(value)). An rvalue is taken apart: its texts are moved, not copied.
template <class T>
requires(Writable<T> && !std::is_same_v<std::remove_cvref_t<T>, Json>) CompactJson
    compact_text(T&& value) {
  TextWriter<Compact> out;
  Codec<std::remove_cvref_t<T>>::write(std::forward<T>(value), out);
  return {out.take()};
}

// Reads a value by its codec's rules; the error is the reason of the first fault.
template <class T>
Result<T> read_json(const Json& value) {
  T out{};
  if (auto fault = Codec<T>::read(value, out)) return fail(std::move(*fault));
  return out;
}

// Reads the text of a stored file: strict JSON, then the value as above.
template <class T>
Result<T> read_json_text(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed) return std::move(parsed).take_error();
  return read_json<T>(*parsed);
}

// The typed description of a type; a named type is registered in `types` once.
template <class T>
TypeRef describe_type(TypeCollection& types) {
  return Codec<T>::type(types);
}

// The name a string enum writes for `value`.
template <class E>
requires std::is_enum_v<E> && Described<E> std::string_view enum_name(E value) {
  return Codec<E>::name_of(value);
}

// The tag a union writes for `value` ("Markdown", "SceneHeading", ...).
template <class U>
std::string_view variant_name(const U& value) {
  using Kind = Codec<U>;
  return Kind::schema.names[Kind::variant_of(value).index()];
}

}  // namespace doroze
