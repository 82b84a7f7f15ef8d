/*
 * Checks that a single constexpr description of a type serves for reading it from JSON, writing it
 * and listing its shape. The describe overloads pair small sample types with their field and
 * variant names, and the tests pass those types to the readers, writers and describe_type. Tables
 * of JSON texts go through expect_reads, which compares whole error messages, so both the wording
 * and the choice of which fault is reported first are fixed here. The writing tests also hold the
 * text written directly against the text made from a JSON tree.
 */
#include "support/codec.hpp"

#include <gtest/gtest.h>

#include <map>

namespace doroze {
namespace {

enum class Shade { Light, Dark, Sepia };

// The names stand in the order of the enumerators, which is what ties "Dark" to Shade::Dark. Error
// messages list them in this order too.
constexpr auto describe(Of<Shade>) {
  return enumeration<Shade>("Shade", "test", "", "Light", "Dark", "Sepia");
}

struct Inner {
  std::uint8_t level = 0;
  std::string label;
  bool operator==(const Inner&) const = default;
};

// With length_checked_first an array of the wrong length is refused before its elements are looked
// at: [256] is reported as length 1, not as a number too large for level.
constexpr auto describe(Of<Inner>) {
  return record<Inner>("Inner", "test", "", field("level", &Inner::level),
                       field("label", &Inner::label))
      .length_checked_first();
}

// Keys in byte order: inner, name, shade, shown, tags, width.
struct Sample {
  std::string name;
  std::optional<std::uint16_t> width;
  bool shown = true;
  Inner inner;
  Shade shade = Shade::Light;
  std::vector<std::string> tags;
  bool operator==(const Sample&) const = default;
};

// The order of the fields here is the order of elements in the array form and of keys in written
// JSON. A missing width is accepted because it is a std::optional, without being marked
// may_be_absent; shown and tags need the mark, and name, inner and shade are required.
constexpr auto describe(Of<Sample>) {
  return record<Sample>("Sample", "test", "A sample.", field("name", &Sample::name),
                        field("width", &Sample::width, "Pixels."),
                        field("shown", &Sample::shown).may_be_absent(),
                        field("inner", &Sample::inner), field("shade", &Sample::shade),
                        field("tags", &Sample::tags).may_be_absent());
}

struct Case {
  const char* json;
  const char* error;  // null when the value is taken
};

// `read` returns the error text, or an empty string on success, so a null error in a case is
// compared as "". The values that were read are not looked at here; tests that care about them
// check them separately.
void expect_reads(const Case* begin, const Case* end, const auto& read) {
  for (const Case* c = begin; c != end; ++c) {
    const std::string error = read(Json::parse(c->json));
    EXPECT_EQ(error, c->error == nullptr ? "" : c->error) << c->json;
  }
}

std::string sample_error(const Json& value) {
  auto read = read_json<Sample>(value);
  return read ? "" : read.error();
}

// Present keys are read in sorted order, whatever their order in the text. With width 70000 and
// name 1 both at fault, name sorts first and its error is the one returned. Missing fields are
// looked for afterwards: {"inner": [0, ""]} lacks both name and shade, and name is reported
// because it is declared first. An unknown key such as "extra" is ignored.
TEST(RecordReader, KeysInByteOrderThenMissingFieldsInDeclarationOrder) {
  const Case cases[] = {
      {R"({"shade": "Dark", "inner": {"level": 1, "label": "x"}, "name": "a", "extra": [1]})",
       nullptr},
      // Two faults and a missing key: the fault at the key that sorts first wins.
      {R"({"width": -1, "inner": 5})", "invalid type: integer `5`, expected struct Inner"},
      {R"({"width": 70000, "name": 1, "shade": "Dark", "inner": [0, ""]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"width": 70000, "name": "a", "shade": "Dark", "inner": [0, ""]})",
       "invalid value: integer `70000`, expected u16"},
      {R"({"inner": [0, ""]})", "missing field `name`"},
      // An optional and a field that may be absent can be missing; null only fills an optional.
      {R"({"name": "a", "inner": [0, ""]})", "missing field `shade`"},
      {R"({"name": "a", "width": null, "inner": [0, ""], "shade": "Dark"})", nullptr},
      {R"({"name": "a", "inner": [0, ""], "shade": "Dark", "shown": null})",
       "invalid type: null, expected a boolean"},
      {R"({"name": "a", "inner": {"level": 256, "label": ""}, "shade": "Dark"})",
       "invalid value: integer `256`, expected u8"},
      {R"({"name": "a", "inner": {"level": 1.0, "label": ""}, "shade": "Dark"})",
       "invalid type: floating point `1.0`, expected u8"},
      {R"("text")", "invalid type: string \"text\", expected struct Sample"},
  };
  expect_reads(std::begin(cases), std::end(cases), sample_error);
}

// Sample has six fields, yet five elements are enough, since the last one, tags, may be absent.
// Seven elements are refused even when the first six are good.
TEST(RecordReader, ArraysHoldTheFieldsInDeclarationOrder) {
  const Case cases[] = {
      {R"(["a", null, false, [3, "x"], "Sepia"])", nullptr},
      {R"(["a", 5, true, [3, "x"], "Sepia", ["t"]])", nullptr},
      // Read in order: a short array fails at the first missing field, a long one at the end.
      {R"(["a", null])", "invalid length 2, expected struct Sample with 6 elements"},
      {R"([1, null])", "invalid type: integer `1`, expected a string"},
      {R"(["a", null, true, [3, "x"], "Sepia", [], 7])",
       "invalid length 7, expected fewer elements in array"},
      // Checked first: the length is refused before any element is read.
      {R"(["a", null, true, [256], "Sepia"])",
       "invalid length 1, expected struct Inner with 2 elements"},
      {R"(["a", null, true, [3, "x", 3], "Sepia"])",
       "invalid length 3, expected struct Inner with 2 elements"},
  };
  expect_reads(std::begin(cases), std::end(cases), sample_error);
  const auto read = read_json<Sample>(Json::parse(R"(["a", 5, false, [3, "x"], "Sepia"])"));
  ASSERT_TRUE(read);
  // The missing sixth element leaves tags as an empty list.
  EXPECT_EQ(*read, (Sample{"a", 5, false, {3, "x"}, Shade::Sepia, {}}));
}

// The tagged form is an object with exactly one key, the variant name, whose value must be null
// because these variants carry no data. Names are matched with their case, so "dark" is unknown.
TEST(EnumReader, TakesTheNameOrTheTaggedForm) {
  const Case cases[] = {
      {R"("Dark")", nullptr},
      {R"({"Dark": null})", nullptr},
      {R"("dark")", "unknown variant `dark`, expected `Light`, `Dark` or `Sepia`"},
      {R"({"Dim": null})", "unknown variant `Dim`, expected `Light`, `Dark` or `Sepia`"},
      {R"({"Dark": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"Dark": null, "Light": null})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
  };
  expect_reads(std::begin(cases), std::end(cases), [](const Json& value) {
    auto read = read_json<Shade>(value);
    return read ? std::string() : read.error();
  });
}

TEST(ShapeReaders, ListsMapsPairsAndIntegersHeldAsSignedValues) {
  using Counts = std::map<std::string, std::uint32_t>;
  EXPECT_EQ(read_json<Counts>(Json::parse(R"({"b": 2, "a": 1})")).value(),
            (Counts{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(read_json<Counts>(Json::parse("[]")).error(), "invalid type: sequence, expected a map");
  EXPECT_EQ(read_json<std::vector<std::string>>(Json::parse(R"(["a", 1])")).error(),
            "invalid type: integer `1`, expected a string");
  // A pair is read from an array of exactly two elements, so one element is already an error of
  // length.
  EXPECT_EQ((read_json<std::pair<std::string, bool>>(Json::parse(R"(["a"])")).error()),
            "invalid length 1, expected a tuple of size 2");
  // Values built in code may hold a non-negative integer as signed: it still fits.
  EXPECT_EQ(read_json<std::uint32_t>(Json(std::int64_t{7})).value(), 7u);
  EXPECT_EQ(read_json<std::uint32_t>(Json(std::int64_t{-7})).error(),
            "invalid value: integer `-7`, expected u32");
  // 1e39 is a valid double but beyond the largest float, about 3.4e38. It has to be refused
  // instead of turning into infinity.
  EXPECT_EQ(read_json<float>(Json(1e39)).error(),
            "invalid value: floating point `1e+39`, expected f32");
}

// The first two cases are the limits, -2^31 and 2^31 - 1, and the fourth and fifth lie one step
// outside them. 18446744073709551615 is 2^64 - 1, which would become -1 if it were narrowed
// without a range check. -5.0 is refused although it is whole, because it is held as a floating
// point number.
TEST(ShapeReaders, SignedIntegersFitThirtyTwoBitsWithoutAFraction) {
  const Case cases[] = {
      {"-2147483648", nullptr},
      {"2147483647", nullptr},
      {"0", nullptr},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected i32"},
      {"-5.0", "invalid type: floating point `-5.0`, expected i32"},
      {"\"5\"", "invalid type: string \"5\", expected i32"},
      {"null", "invalid type: null, expected i32"},
  };
  expect_reads(std::begin(cases), std::end(cases), [](const Json& value) {
    auto read = read_json<std::int32_t>(value);
    return read ? std::string() : read.error();
  });
  EXPECT_EQ(read_json<std::int32_t>(Json::parse("-20")).value(), -20);
  EXPECT_EQ(to_compact(to_json(std::int32_t{-20})), "-20");
  TypeCollection types;
  EXPECT_EQ(describe_type<std::int32_t>(types).kind, TypeRef::Kind::I32);
}

TEST(ShapeReaders, OneOfTakesTheFirstFormThatReadsTheValueAndWritesTheOneItHolds) {
  using TextOrTexts = OneOf<std::string, std::vector<std::string>>;
  EXPECT_EQ(read_json<TextOrTexts>(Json::parse(R"("a")")).value(), TextOrTexts{"a"});
  EXPECT_EQ(read_json<TextOrTexts>(Json::parse(R"(["a", "b"])")).value(),
            (TextOrTexts{std::vector<std::string>{"a", "b"}}));
  // When no form fits, the error describes the value as a whole: here it names the sequence, not
  // the integer `1` inside it that made the list form fail.
  EXPECT_EQ(read_json<TextOrTexts>(Json::parse(R"(["a", 1])")).error(),
            "invalid type: sequence, expected one of its forms");
  EXPECT_EQ(read_json<TextOrTexts>(Json::parse("5")).error(),
            "invalid type: integer `5`, expected one of its forms");
  EXPECT_EQ(to_compact(TextOrTexts{"a"}), R"("a")");
  const std::optional<TextOrTexts> several = TextOrTexts{std::vector<std::string>{"a"}};
  // Neither the optional nor the OneOf adds a layer of its own to the JSON; the list appears bare.
  EXPECT_EQ(to_compact(several), R"(["a"])");
  TypeCollection types;
  const TypeRef described = describe_type<TextOrTexts>(types);
  ASSERT_EQ(described.kind, TypeRef::Kind::OneOf);
  // The forms are listed in the order of the template arguments, which is also the order in which
  // reading tries them.
  ASSERT_EQ(described.inner.size(), 2u);
  EXPECT_EQ(described.inner[0].kind, TypeRef::Kind::Text);
  EXPECT_EQ(described.inner[1].kind, TypeRef::Kind::List);
}

// The absent width is written as null instead of being left out, so the object has the same six
// keys for any Sample.
TEST(RecordWriter, WritesEveryFieldInDeclarationOrderWithAbsentValuesAsNull) {
  const Sample sample{"a", std::nullopt, true, {1, "x"}, Shade::Dark, {"t"}};
  EXPECT_EQ(to_compact(to_json(sample)),
            R"({"name":"a","width":null,"shown":true,"inner":{"level":1,"label":"x"},)"
            R"("shade":"Dark","tags":["t"]})");
  EXPECT_EQ(to_compact(to_json(std::map<std::string, std::uint32_t>{{"b", 2}, {"a", 1}})),
            R"({"a":1,"b":2})");
  EXPECT_EQ(to_compact(to_json(std::pair{std::string("p"), Unit{}})), R"(["p",null])");
  // Floats are written with the shortest digits that identify them as floats. Widened to double
  // first, 0.8f would show up as 0.800000011920929.
  EXPECT_EQ(to_compact(to_json(std::vector<float>{0.8f, 0.1f})), "[0.8,0.1]");
  // Written straight to text, the bytes are those of the tree.
  const Sample empty{};
  // The default Sample adds the empty string, the empty list and the null width, where the
  // indented layout of the two writers could easily drift apart.
  for (const Sample* s : {&sample, &empty}) {
    EXPECT_EQ(to_pretty(*s), to_pretty(to_json(*s)));
    EXPECT_EQ(to_compact(*s), to_compact(to_json(*s)));
  }
}

struct Circle {
  std::uint32_t radius = 0;
  bool operator==(const Circle&) const = default;
};
struct Label {
  std::string text;
  std::optional<std::string> font;
  bool operator==(const Label&) const = default;
};
struct Blank {
  bool operator==(const Blank&) const = default;
};

constexpr auto describe(Of<Circle>) {
  return inline_record<Circle>("Circle", field("radius", &Circle::radius));
}
constexpr auto describe(Of<Label>) {
  return inline_record<Label>("Label", field("text", &Label::text), field("font", &Label::font));
}
constexpr auto describe(Of<Blank>) { return inline_record<Blank>("Blank"); }

using Shape = std::variant<Circle, Label, Blank>;

// The names follow the order of the alternatives in the variant. "kind" holds the name and "data"
// the content; Blank has no fields, so it is written without a "data" key.
constexpr auto describe(Of<Shape>) {
  return adjacently_tagged<Shape>("Shape", "test", "", "kind", "data", "Circle", "Label", "Blank");
}

// Shape is just an alias for this same std::variant, which already has a description. Holding the
// variant in a struct gives a distinct type that can be described differently, with the tag placed
// among the fields of the chosen variant.
struct Node {
  std::variant<Circle, Label, Blank> value;
  bool operator==(const Node&) const = default;
};

constexpr auto describe(Of<Node>) {
  return internally_tagged<Node>("Node", "test", "", "type", &Node::value, "Circle", "Label",
                                 "Blank");
}

TEST(Unions, WriteTheTagThenTheContentAndReadBackTheSameValue) {
  const std::pair<Shape, const char*> adjacent[] = {
      {Label{"hi", std::nullopt}, R"({"kind":"Label","data":{"text":"hi","font":null}})"},
      {Blank{}, R"({"kind":"Blank"})"},
  };
  // Each value is written through the tree and directly, then read back from the expected text, so
  // a writer and a reader that were wrong in the same way would still be noticed.
  for (const auto& [value, text] : adjacent) {
    EXPECT_EQ(to_compact(to_json(value)), text);
    EXPECT_EQ(to_compact(value), text);
    EXPECT_EQ(to_pretty(value), to_pretty(to_json(value)));
    EXPECT_EQ(read_json<Shape>(Json::parse(text)).value(), value) << text;
  }
  const std::pair<Node, const char*> internal[] = {
      {Node{Circle{3}}, R"({"type":"Circle","radius":3})"},
      {Node{Blank{}}, R"({"type":"Blank"})"},
  };
  for (const auto& [value, text] : internal) {
    EXPECT_EQ(to_compact(to_json(value)), text);
    EXPECT_EQ(to_compact(value), text);
    EXPECT_EQ(read_json<Node>(Json::parse(text)).value(), value) << text;
  }
  EXPECT_EQ(variant_name(Node{Label{}}), "Label");
}

// The variant has to be known before its fields can be read, so a missing or unknown tag is
// reported first. In the adjacent form, Circle without "data" is an error because it has a field
// to fill. In the internal form the tag and the fields share one object, and keys that belong to
// neither are ignored.
TEST(Unions, ReadTheTagFirstThenTheVariantsFields) {
  const Case adjacent[] = {
      {R"({"data": {}})", "missing field `kind`"},
      {R"({"kind": "Square"})", "unknown variant `Square`, expected `Circle`, `Label` or `Blank`"},
      {R"({"kind": 1})", "invalid type: integer `1`, expected a variant name"},
      {R"({"kind": "Circle"})", "missing field `data`"},
      {R"({"kind": "Circle", "data": {"radius": "x"}})",
       "invalid type: string \"x\", expected u32"},
      {R"({"kind": "Label", "data": 2})",
       "invalid type: integer `2`, expected struct variant Shape::Label"},
      {"[]", "invalid type: sequence, expected adjacently tagged enum Shape"},
  };
  expect_reads(std::begin(adjacent), std::end(adjacent), [](const Json& value) {
    auto read = read_json<Shape>(value);
    return read ? std::string() : read.error();
  });
  const Case internal[] = {
      {R"({"radius": 1})", "missing field `type`"},
      {R"({"type": "Label", "font": null})", "missing field `text`"},
      {R"({"type": "Circle", "radius": 1, "extra": true})", nullptr},
  };
  expect_reads(std::begin(internal), std::end(internal), [](const Json& value) {
    auto read = read_json<Node>(value);
    return read ? std::string() : read.error();
  });
}

// Contains itself through a vector, which may be declared while Tree is still incomplete. It is
// there to show that describing a type that refers to itself comes to an end.
struct Tree {
  std::string name;
  std::vector<Tree> children;
};

constexpr auto describe(Of<Tree>) {
  return record<Tree>("Tree", "test", "", field("name", &Tree::name),
                      field("children", &Tree::children));
}

// Declared but not defined: a type can be listed with an Unknown shape before its fields exist.
struct Pending;
constexpr auto describe(Of<Pending>) { return not_described("Pending", "test"); }

// Reserving puts Shade at index 0, ahead of Sample, though Sample is the first type described.
// Describing Sample then reaches Inner and Shade, and Shade fills the entry it already has, giving
// three types in total. The second describe_type call returns the same entry and adds nothing.
TEST(Description, EachNamedTypeIsRegisteredOnceInTheOrderItIsReached) {
  TypeCollection types;
  types.reserve("test", "Shade");  // listed first, described when reached
  const TypeRef sample = describe_type<Sample>(types);
  const TypeRef again = describe_type<Sample>(types);
  EXPECT_EQ(sample.named, again.named);
  ASSERT_EQ(types.types().size(), 3u);
  EXPECT_EQ(types.types()[0].name, "Shade");
  EXPECT_EQ(types.types()[0].shape, TypeShape::StringEnum);
  EXPECT_EQ(types.types()[0].variants.size(), 3u);

  const TypeDesc& desc = types.at(sample);
  EXPECT_EQ(desc.doc, "A sample.");
  ASSERT_EQ(desc.fields.size(), 6u);
  EXPECT_EQ(desc.fields[1].doc, "Pixels.");
  EXPECT_EQ(desc.fields[1].type.kind, TypeRef::Kind::Optional);
  EXPECT_EQ(desc.fields[1].type.inner.at(0).kind, TypeRef::Kind::U16);
  // may_be_absent records only the explicit mark. Width can be missing as well, but that shows in
  // its Optional kind.
  EXPECT_FALSE(desc.fields[1].may_be_absent);
  EXPECT_TRUE(desc.fields[2].may_be_absent);
  EXPECT_EQ(types.at(desc.fields[3].type).name, "Inner");
  EXPECT_EQ(desc.id, TypeCollection::identity("test", "Sample"));

  // A recursive type refers to its own entry.
  const TypeRef tree = describe_type<Tree>(types);
  const TypeRef& children = types.at(tree).fields.at(1).type;
  ASSERT_EQ(children.kind, TypeRef::Kind::List);
  // The element type points back at the entry for Tree itself instead of at a second copy.
  EXPECT_EQ(children.inner.at(0).named, tree.named);

  const TypeRef node = describe_type<Node>(types);
  EXPECT_EQ(types.at(node).shape, TypeShape::InternalUnion);
  // Index 1 is Label with its text and font; the tag key "type" is not counted among the fields.
  EXPECT_EQ(types.at(node).variants.at(1).fields.size(), 2u);
  EXPECT_TRUE(types.at(node).variants.at(2).fields.empty());
  EXPECT_EQ(types.at(describe_type<Pending>(types)).shape, TypeShape::Unknown);
}

}  // namespace
}  // namespace doroze
