/*
 * Checks the strict JSON reader and the writers on one sample record, Shape, which mixes required,
 * optional and defaulted members with an enum, nested records and a map. Table tests hand text to
 * json::from_text, or an already parsed value to json::from_value, and compare the complete error
 * string. Others take the generic json::parse, the value counter and the helpers that read a
 * command's arguments. The writer tests go the other way and read output back with the strict
 * reader, so a change on either side can fail them.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "framework/record_arg.h"
#include "json/json.h"
#include "json/value_count.h"

namespace reader_test {

using namespace quarn;

namespace {

// The enumerators and the names below must keep the same order: Green and Blue are expected to
// read and write under their own names, and the refusal of `red` lists the names as the array
// does.
enum class Colour { Red, Green, Blue };
constexpr std::array<std::string_view, 3> json_enum_names(Colour) {
  return {"Red", "Green", "Blue"};
}

// Both members are required, so {"x":1} is refused for `y`. In array form [3,4] gives x 3 and y 4,
// by the order in json_fields.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<Point>("Point", required("x", &Point::x), required("y", &Point::y));
  }
};

struct Shape {
  std::string name;
  Colour colour = Colour::Red;
  // May be absent or null in the input, and is written as null when unset.
  std::optional<std::uint32_t> size;
  std::int64_t created = 0;
  bool filled = false;
  std::vector<Point> points;
  std::map<std::string, std::uint8_t> tags;
  // May be absent, and then keeps this initialiser, but null is refused, unlike for the optional
  // members.
  bool hidden = false;
  std::optional<std::string> note;
  static constexpr auto json_fields() {
    using namespace quarn::json;
    // The order of this list decides which missing member is reported first, which array position
    // fills which member, and how the writers order their output. Adding or moving an entry
    // changes the nine-element array cases and the expected texts below.
    return record<Shape>("Shape", required("name", &Shape::name), required("colour", &Shape::colour),
                         optional("size", &Shape::size), required("created", &Shape::created),
                         required("filled", &Shape::filled), defaulted("points", &Shape::points),
                         defaulted("tags", &Shape::tags), defaulted("hidden", &Shape::hidden),
                         optional("note", &Shape::note));
  }
};

// Exactly 53 characters, the closing brace being the last. Cases cut that brace off and append a
// member: the comma takes column 53, `"size"` 54 to 59, the colon 60, and the value starts at 61,
// where its errors point. Any edit here shifts those columns.
const std::string kMinimal = R"({"name":"a","colour":"Red","created":1,"filled":true})";

// nested(2) is "[[]]". An object around it is one more level: 126 arrays under a key make depth
// 127, which reads, while 127 make 128 and fail at the last opening bracket, column 5 + 127 = 132.
// A negative argument would be cast to a huge length.
std::string nested(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

struct Case {
  const char* label;
  std::string text;
  std::string error;  // empty: reads
};

// Every fault of the reader, one line each; the wording is what callers show after their context.
TEST(StrictReader, RefusesWhatTheRecordRulesForbid) {
  // Columns count from 1. A value of the wrong type or range is reported at its first character, a
  // duplicate at the opening quote of the second key, and a missing member at the brace closing
  // the object, since until then it could still come. So {"colour":"Red","created":1} lacks `name`
  // at column 28, its last character.
  const std::vector<Case> cases = {
      {"minimal record", kMinimal, ""},
      {"empty object names the first required member", "{}", "missing field `name` at line 1 column 2"},
      {"required members reported in declaration order", R"({"colour":"Red","created":1})",
       "missing field `name` at line 1 column 28"},
      {"last required member", R"({"name":"a","colour":"Red","created":1})",
       "missing field `filled` at line 1 column 39"},
      {"duplicate member, same value", R"({"name":"a","name":"a","colour":"Red","created":1,"filled":true})",
       "duplicate field `name` at line 1 column 13"},
      {"duplicate optional member", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"size":1,"size":null})",
       "duplicate field `size` at line 1 column 63"},
      {"unknown keys are skipped whatever they hold",
       R"({"extra":{"deep":[1,2,{"x":null}]},"name":"a","colour":"Red","created":1,"filled":true,"extra":5})",
       ""},
      {"unknown key with bad syntax inside", R"({"extra":[1,,2],"name":"a"})",
       "expected value at line 1 column 13"},
      {"numbers beyond every range under unknown keys",
       R"({"x":1e999999999999,"y":[-1e400,123456789012345678901234567890],)" + kMinimal.substr(1), ""},
      {"a malformed number under an unknown key", R"({"x":1e,"name":"a"})",
       "invalid number at line 1 column 8"},
      {"a known member beyond its range",
       kMinimal.substr(0, kMinimal.size() - 1) + R"(,"note":null,"size":1e999})",
       "number out of range at line 1 column 73"},
      {"key case matters", R"({"Name":"a","colour":"Red","created":1,"filled":true})",
       "missing field `name` at line 1 column 53"},
      {"enum by name", R"({"name":"a","colour":"Green","created":1,"filled":true})", ""},
      {"enum as single-member object", R"({"name":"a","colour":{"Blue":null},"created":1,"filled":true})",
       ""},
      {"enum in other case", R"({"name":"a","colour":"red","created":1,"filled":true})",
       "unknown variant `red`, expected one of `Red`, `Green`, `Blue` at line 1 column 22"},
      {"enum object with value", R"({"name":"a","colour":{"Blue":1},"created":1,"filled":true})",
       "invalid type: integer `1`, expected unit variant Blue at line 1 column 30"},
      {"enum object with two members",
       R"({"name":"a","colour":{"Blue":null,"Red":null},"created":1,"filled":true})",
       "invalid length, expected a map with a single variant name at line 1 column 35"},
      {"enum empty object", R"({"name":"a","colour":{},"created":1,"filled":true})",
       "invalid length 0, expected a map with a single variant name at line 1 column 23"},
      {"enum as number", R"({"name":"a","colour":2,"created":1,"filled":true})",
       "invalid type: integer `2`, expected a variant name at line 1 column 22"},
      {"null where not optional", R"({"name":null,"colour":"Red","created":1,"filled":true})",
       "invalid type: null, expected a string at line 1 column 9"},
      {"null for optional", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"size":null,"note":null})", ""},
      {"null for defaulted", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"hidden":null})",
       "invalid type: null, expected a boolean at line 1 column 63"},
      {"integer with fraction", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"size":4096.0})",
       "invalid type: floating point `4096.0`, expected u32 at line 1 column 61"},
      {"integer with exponent", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"size":1e3})",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 61"},
      {"negative unsigned", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"size":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 61"},
      {"u32 upper bound", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"size":4294967295})", ""},
      {"u32 above", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"size":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 61"},
      {"i64 lowest", R"({"name":"a","colour":"Red","created":-9223372036854775808,"filled":true})", ""},
      {"i64 above largest", R"({"name":"a","colour":"Red","created":9223372036854775808,"filled":true})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 38"},
      {"beyond 64 bits is a float",
       R"({"name":"a","colour":"Red","created":-9223372036854775809,"filled":true})",
       "invalid type: floating point `-9223372036854775808.0`, expected i64 at line 1 column 38"},
      {"u8 in a map", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"tags":{"a":255,"b":256}})",
       "invalid value: integer `256`, expected u8 at line 1 column 74"},
      {"duplicate map key", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"tags":{"a":1,"a":2}})",
       "duplicate key `a` at line 1 column 68"},
      {"boolean as string", R"({"name":"a","colour":"Red","created":1,"filled":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 49"},
      {"record as number", "5", "invalid type: integer `5`, expected struct Shape at line 1 column 1"},
      {"nested record member missing", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"points":[{"x":1}]})",
       "missing field `y` at line 1 column 70"},
      {"record in array form", R"(["a","Blue",null,5,false,[[1,2]],{},true,null])", ""},
      {"array form too short", R"(["a","Blue",null,5])",
       "invalid length 4, expected struct Shape with 9 elements at line 1 column 19"},
      {"array form: optional members still need their place", R"(["a","Blue",null,5,false])",
       "invalid length 5, expected struct Shape with 9 elements at line 1 column 25"},
      {"array form too long", R"(["a","Blue",null,5,false,[],{},true,null,1])",
       "invalid length greater than 9, expected struct Shape with 9 elements at line 1 column 42"},
      {"two objects", kMinimal + kMinimal, "trailing characters at line 1 column 54"},
      {"trailing garbage", kMinimal + " x", "trailing characters at line 1 column 55"},
      {"surrounding blanks", " \t\r\n" + kMinimal + "\n \t", ""},
      {"byte-order mark", "\xEF\xBB\xBF" + kMinimal, "expected value at line 1 column 1"},
      {"empty text", "", "EOF while parsing a value at line 1 column 1"},
      {"cut short", R"({"name":"a")", "EOF while parsing an object at line 1 column 12"},
      {"trailing comma", R"({"name":"a",})", "trailing comma at line 1 column 13"},
      {"unquoted key", R"({name:"a"})", "key must be a string at line 1 column 2"},
      {"missing colon", R"({"name" "a"})", "expected `:` at line 1 column 9"},
      {"leading zero", kMinimal.substr(0, kMinimal.size() - 1) + R"(,"size":01})",
       "invalid number at line 1 column 62"},
      {"raw control character in string", "{\"name\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {"bad escape", R"({"name":"\q"})", "invalid escape at line 1 column 11"},
      {"lone surrogate", R"({"name":"\ud800x"})", "lone leading surrogate in hex escape at line 1 column 16"},
      {"invalid UTF-8 in string", "{\"name\":\"\xC3\x28\"}", "invalid UTF-8 in string at line 1 column 10"},
      {"line and column after line breaks",
       "{\n  \"name\": \"a\",\n  \"colour\": \"Red\",\n  \"created\": 1.5\n}",
       "invalid type: floating point `1.5`, expected i64 at line 4 column 14"},
      {"depth 127 under an unknown key", "{\"x\":" + nested(126) + "," + kMinimal.substr(1), ""},
      {"depth 128 under an unknown key", "{\"x\":" + nested(127) + "}",
       "recursion limit exceeded at line 1 column 132"},
  };
  // The number cases turn on how a number is classed before it is fitted. 9223372036854775808
  // still fits 64 unsigned bits, so it is an integer refused by value; -9223372036854775809 fits
  // no 64-bit integer, becomes a double rounded to -9223372036854775808.0 and is refused by type.
  // 1e3 is floating point although it is whole.
  for (const auto& c : cases) {
    auto r = json::from_text<Shape>(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.label << ": " << (r.ok() ? "" : r.error());
    } else {
      // Ends the whole test, because the next line needs an error to compare; a wrong message
      // there lets the remaining cases run.
      ASSERT_FALSE(r.ok()) << c.label;
      EXPECT_EQ(r.error(), c.error) << c.label;
    }
  }
}

TEST(StrictReader, FillsEveryMemberKind) {
  auto r = json::from_text<Shape>(
      R"({"name":"é\u00e9\ud83d\ude00","colour":{"Green":null},"size":7,"created":-5,"filled":false,)"
      R"("points":[{"x":1,"y":-2},[3,4]],"tags":{"k":9},"note":"n"})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->name, "éé\xF0\x9F\x98\x80");
  EXPECT_EQ(r->colour, Colour::Green);
  EXPECT_EQ(r->size, 7u);
  EXPECT_EQ(r->created, -5);
  ASSERT_EQ(r->points.size(), 2u);
  // The second point came as [3,4] and is filled by position; the object and array forms may stand
  // side by side in one list.
  EXPECT_EQ(r->points[1].y, 4);
  EXPECT_EQ(r->tags.at("k"), 9);
  EXPECT_FALSE(r->hidden);
  EXPECT_EQ(r->note, "n");
}

// A parsed value has no text positions, so the messages are the text reader's without the line and
// column.
TEST(StrictReader, ReadsParsedArgumentsWithTheSameRules) {
  struct ValueCase {
    const char* label;
    nlohmann::json value;
    std::string error;
  };
  // A braced list whose elements are all pairs starting with a string becomes an object, so
  // {{"Red", nullptr}} needs both braces to be an object of one member. The value 1.0 stays
  // floating point once parsed and is refused for i64 although it is whole.
  const std::vector<ValueCase> cases = {
      {"minimal", nlohmann::json::parse(kMinimal), ""},
      {"missing member", {{"colour", "Red"}, {"created", 1}, {"filled", true}}, "missing field `name`"},
      {"fraction",
       {{"name", "a"}, {"colour", "Red"}, {"created", 1.0}, {"filled", true}},
       "invalid type: floating point `1.0`, expected i64"},
      {"enum object form",
       {{"name", "a"}, {"colour", {{"Red", nullptr}}}, {"created", 1}, {"filled", true}},
       ""},
      {"negative into unsigned",
       {{"name", "a"}, {"colour", "Red"}, {"created", 1}, {"filled", true}, {"size", -3}},
       "invalid value: integer `-3`, expected u32"},
      {"too deep under an unknown key",
       {{"name", "a"},
        {"colour", "Red"},
        {"created", 1},
        {"filled", true},
        {"x", nlohmann::json::parse(nested(127))}},
       "recursion limit exceeded"},
      {"array form", nlohmann::json::parse(R"(["a","Blue",null,5,false,[],{},true,null])"), ""},
  };
  for (const auto& c : cases) {
    auto r = json::from_value<Shape>(c.value);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.label << ": " << (r.ok() ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok()) << c.label;
      EXPECT_EQ(r.error(), c.error) << c.label;
    }
  }
}

TEST(StrictReader, GenericValuesKeepTheStrictRules) {
  EXPECT_TRUE(json::parse(R"({"a":[1,-2,3.5,"x",null,true]})").ok());
  EXPECT_EQ(json::parse(R"({"a":1,"a":1})").error(), "duplicate key `a` at line 1 column 8");
  EXPECT_EQ(json::parse("1e999").error(), "number out of range at line 1 column 1");
  // A magnitude too small for a double rounds to zero and is accepted, while 1e999, too large for
  // one, is refused.
  EXPECT_EQ(json::parse("1e-999").value(), 0.0);
  EXPECT_EQ(json::parse(nested(127)).ok(), true);
  // With no object around them the brackets alone are the depth, so the 128th is refused and is
  // also the column.
  EXPECT_EQ(json::parse(nested(128)).error(), "recursion limit exceeded at line 1 column 128");
}

// A key repeated far apart in a large object is found as surely as in a small one.
TEST(StrictReader, DuplicateKeysOfLargeObjects) {
  std::string members;
  // Every member ends in a comma, so both texts below must add one more member before the closing
  // brace.
  for (int i = 0; i < 160'000; ++i) members += "\"k" + std::to_string(i) + "\":1,";
  const std::string unique = "{" + members + "\"end\":1}";
  const std::string repeated = "{" + members + "\"k0\":1}";
  // The text ends in `"k0":1}`, seven characters. The repeated key's quote is thus at index size -
  // 7, which is column size - 6 counting from 1.
  const std::string column = std::to_string(repeated.size() - 6);
  using Map = std::map<std::string, std::uint8_t>;

  EXPECT_EQ(json::from_text<Map>(unique)->size(), 160'001u);
  EXPECT_EQ(json::from_text<Map>(repeated).error(), "duplicate key `k0` at line 1 column " + column);
  EXPECT_EQ(json::parse(unique)->size(), 160'001u);
  EXPECT_EQ(json::parse(repeated).error(), "duplicate key `k0` at line 1 column " + column);
}

TEST(StrictReader, CountsValuesWithoutReadingThem) {
  // Containers count along with what they hold, but keys do not: [1,[2,"tres"],{}] is two arrays,
  // 1, 2, "tres" and {}, six in all. In the text that is cut off, the array, 1, 2 and the object
  // make four, and the value due after the colon is the fifth.
  const struct {
    const char* text;
    // A count above the limit says "too many" and not the total: the array of six numbers holds 7
    // values, yet limit 3 yields 4.
    std::size_t limit, count;
  } cases[] = {
      {"1", 10, 1},
      {" [] ", 10, 1},
      {R"([1,[2,"tres"],{}])", 10, 6},
      {R"({"a":[1,2],"b":{"c":null}})", 10, 6},
      {R"([1,2,3,4,5,6])", 3, 4},  // stops once past the limit
      {R"([1,2,{"a":)", 10, 5},    // counts up to the fault
  };
  for (const auto& c : cases) EXPECT_EQ(json::count_values(c.text, c.limit), c.count) << c.text;
}

TEST(StrictReader, CommandArgumentsCarryTheFrameworksWording) {
  framework::Invocation inv;
  inv.command = "draw";
  inv.args = {{"shape", {{"name", "a"}}}};
  auto r = framework::record_arg<Shape>(inv, "shape");
  ASSERT_FALSE(r.ok());
  // `colour` is named because it is the first required member after `name` in declaration order.
  EXPECT_EQ(r.error(), "invalid args `shape` for command `draw`: missing field `colour`");
  EXPECT_EQ(framework::record_arg<Shape>(inv, "other").error(),
            "invalid args `other` for command `draw`: command draw missing required key other");
  // An absent key is a success holding an empty optional here, where record_arg fails, so ok() and
  // has_value() answer different questions.
  auto absent = framework::opt_record_arg<Shape>(inv, "other");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
}

TEST(Writers, CompactAndPrettyFormsKeepDeclarationOrder) {
  Shape s;
  s.name = "q\"\\\n\x01é";
  s.colour = Colour::Blue;
  s.created = -5;
  s.points = {{1, 2}};
  // Members left unset are written too: empty optionals as null, the empty map as {}, hidden as
  // false.
  EXPECT_EQ(json::to_json(s),
            R"({"name":"q\"\\\n\u0001é","colour":"Blue","size":null,"created":-5,"filled":false,)"
            R"("points":[{"x":1,"y":2}],"tags":{},"hidden":false,"note":null})");
  EXPECT_EQ(json::to_json_pretty(s),
            "{\n"
            "  \"name\": \"q\\\"\\\\\\n\\u0001é\",\n"
            "  \"colour\": \"Blue\",\n"
            "  \"size\": null,\n"
            "  \"created\": -5,\n"
            "  \"filled\": false,\n"
            "  \"points\": [\n"
            "    {\n"
            "      \"x\": 1,\n"
            "      \"y\": 2\n"
            "    }\n"
            "  ],\n"
            "  \"tags\": {},\n"
            "  \"hidden\": false,\n"
            "  \"note\": null\n"
            "}");
  // What the writers produce reads back as the same record.
  auto back = json::from_text<Shape>(json::to_json_pretty(s));
  ASSERT_TRUE(back.ok()) << back.error();
  // Shape has no equality operator, so the two records are compared through their compact text.
  EXPECT_EQ(json::to_json(*back), json::to_json(s));
}

TEST(Writers, NumbersAndGenericValues) {
  json::Writer w;
  w.begin_array();
  // A whole double keeps its ".0"; without it the text would read back as an integer.
  w.number(4096.0);
  w.number(0.5);
  // This is 2^64 - 1: a signed 64-bit integer cannot hold it and a double would round it up to
  // 2^64.
  w.uinteger(18446744073709551615ull);
  w.integer(INT64_MIN);
  // nlohmann::json sorts its keys, so the object given as b, a is written as a, b.
  w.value(nlohmann::json::parse(R"({"b":[],"a":{"c":null}})"));
  w.end_array();
  EXPECT_EQ(w.text(), R"([4096.0,0.5,18446744073709551615,-9223372036854775808,{"a":{"c":null},"b":[]}])");
}

// Text from outside (a path, an entry name, a server's words) may hold bytes that are not UTF-8.
// Whatever writes it (a record, an answer, an event) writes valid UTF-8 that parses, each
// ill-formed part one U+FFFD as utf8_lossy counts it, and nothing is lost in its place.
TEST(Writers, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Each pair is the raw bytes and the text expected for them. F0 9F 98 is a valid beginning cut
  // short and counts as one part, but 80 cannot follow E0, so E0, 80 and AF are three. The literal
  // "a\xFF" "b" stays split because \xFFb would be read as a single hex escape.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"datos-\xF1", "datos-" + r},  // a Latin-1 byte
      {"a\xFF"
       "b",
       "a" + r + "b"},                      // never a UTF-8 byte
      {"\xC3", r},                          // cut short at the end
      {"\xF0\x9F\x98x", r + "x"},           // cut short before another character
      {"\xE0\x80\xAF", r + r + r},          // overlong
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"ok \xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "ok \xC3\xB1 \xE2\x82\xAC \xF0\x9F\x98\x80"},  // untouched
  };
  for (const auto& [bytes, shown] : cases) {
    // PrintToString escapes the raw bytes, which keeps the failure message readable.
    SCOPED_TRACE(::testing::PrintToString(bytes));
    ASSERT_EQ(utf8_lossy(bytes), shown);
    Shape s;
    s.name = bytes;
    s.tags[bytes] = 1;
    for (const std::string& text : {json::to_json(s), json::to_json_pretty(s)}) {
      EXPECT_TRUE(is_valid_utf8(text));
      auto back = json::from_text<Shape>(text);
      // The reader refuses invalid UTF-8 in strings, so a successful read confirms the check above
      // from the other side.
      ASSERT_TRUE(back.ok()) << back.error();
      EXPECT_EQ(back->name, shown);
      EXPECT_EQ(back->tags.begin()->first, shown);
    }
    // The answer of a command: never a null in the record's place.
    const nlohmann::ordered_json value = json::to_value(s);
    ASSERT_TRUE(value.is_object());
    // The value is const, so operator[] cannot add a missing member and the key has to exist.
    EXPECT_EQ(value["name"], shown);
    // A value built by hand, as events and some answers are, is written by the same rule.
    nlohmann::ordered_json payload;
    payload["line"] = bytes;
    // ordered_json keeps insertion order, so "line" comes first whatever the bytes are; a sorted
    // object would put a key starting "datos-" before it.
    payload[bytes] = nlohmann::ordered_json::array({bytes});
    EXPECT_EQ(json::to_json(payload), "{\"line\":\"" + shown + "\",\"" + shown + "\":[\"" + shown + "\"]}");
  }
}

}  // namespace

}  // namespace reader_test
