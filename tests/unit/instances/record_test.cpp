/*
 * Pins how instance records are read from and written to JSON. Texts go through `parse_instance`,
 * which must either read them or fail with an exact message, while the writers' output is compared
 * with literal text or a fixture and read back for equality. The table cases are mostly made by
 * editing one valid text, so a change to `with` or `array13` shifts many expectations at once. The
 * last tests cover loader names alone, through a strict reader for records and a lenient one for
 * names given by callers.
 */
#include <gtest/gtest.h>

#include "helpers.h"
#include "instances/instance.h"

namespace record_test {

using namespace quarn;
using namespace quarn::instances;

namespace {

const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The seven required members, as a record text with `extra` members appended.
std::string with(const std::string& extra) {
  // The object is left open here and closed after `extra`, so `extra` must be empty or begin with
  // a comma. The edits in the table look for the first `:5,`, `false`, `"n"` and `Fabric`, so no
  // earlier member may hold those texts.
  std::string base = R"({"id":")" + kId +
                     R"(","name":"n","icon":"block:oak_planks","version":"1.20.1",)"
                     R"("loader":"Fabric","createdAt":5,"installed":false)";
  return base + extra + "}";
}

// The same record by position, in the order in which the compact form writes its members; the
// nulls stand for the optional ones. `loader_value` goes in as raw JSON, so a caller brings its
// own quotes.
std::string array13(const std::string& loader_value) {
  return R"([")" + kId + R"(","n","block:oak_planks",null,"1.20.1",)" + loader_value +
         R"(,null,5,null,null,null,null,false])";
}

TEST(InstanceRecord, ReadingTable) {
  struct Case {
    const char* label;
    std::string text;
    std::string error;  // empty: reads; else the fault, which the reader follows with its position
  };
  // The array edits count from the end: the text closes with `,false]`, seven characters, so
  // erasing six from `size() - 7` drops the last element and keeps the bracket. In the depth cases
  // the record's own object is one level: 126 arrays make 127 and read, 127 arrays make 128 and
  // are refused.
  const std::vector<Case> cases = {
      {"required members only", with(""), ""},
      {"no installed", R"({"id":"x","name":"n","icon":"i","version":"v","loader":"Vanilla","createdAt":1})",
       "missing field `installed`"},
      {"neither name nor installed names name first",
       R"({"id":"x","icon":"i","version":"v","loader":"Vanilla","createdAt":1})", "missing field `name`"},
      {"duplicate with equal values", with(R"(,"installed":false)"), "duplicate field `installed`"},
      {"leftover customIconPath and a deep unknown value",
       with(R"(,"customIconPath":"/x","z":{"a":[[[{"b":1}]]]})"), ""},
      {"iconDataUrl holding text reads", with(R"(,"iconDataUrl":"data:image/png;base64,AA==")"), ""},
      {"loader in lower case", with("").replace(with("").find("Fabric"), 6, "fabric"),
       "unknown variant `fabric`, expected one of `Vanilla`, `Fabric`, `Forge`, `NeoForge`, `Quilt`"},
      {"loader as object", with("").replace(with("").find("\"Fabric\""), 8, R"({"Fabric":null})"), ""},
      {"loader object with two keys",
       with("").replace(with("").find("\"Fabric\""), 8, R"({"Fabric":null,"Forge":null})"),
       "invalid length, expected a map with a single variant name"},
      {"loader as number", with("").replace(with("").find("\"Fabric\""), 8, "1"),
       "invalid type: integer `1`, expected a variant name"},
      {"memoryMb with fraction", with(R"(,"memoryMb":4096.0)"),
       "invalid type: floating point `4096.0`, expected u32"},
      {"memoryMb minus one", with(R"(,"memoryMb":-1)"), "invalid value: integer `-1`, expected u32"},
      {"memoryMb null", with(R"(,"memoryMb":null)"), ""},
      {"createdAt with exponent", with("").replace(with("").find(":5,"), 3, ":5e0,"),
       "invalid type: floating point `5.0`, expected i64"},
      {"createdAt one above i64", with("").replace(with("").find(":5,"), 3, ":9223372036854775808,"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"negative createdAt", with("").replace(with("").find(":5,"), 3, ":-5,"), ""},
      {"installed as 0", with("").replace(with("").find("false"), 5, "0"),
       "invalid type: integer `0`, expected a boolean"},
      {"null for a required member", with("").replace(with("").find("\"n\""), 3, "null"),
       "invalid type: null, expected a string"},
      {"array of 13", array13("\"Fabric\""), ""},
      {"array of 12", array13("\"Fabric\"").replace(array13("\"Fabric\"").size() - 7, 6, ""),
       "invalid length 12, expected struct Instance with 13 elements"},
      {"array of 14", array13("\"Fabric\"").insert(array13("\"Fabric\"").size() - 1, ",1"),
       "invalid length greater than 13, expected struct Instance with 13 elements"},
      {"two objects in a row", with("") + with(""), "trailing characters"},
      {"text after the object", with("") + "\n;", "trailing characters"},
      {"byte-order mark", "\xEF\xBB\xBF" + with(""), "expected value"},
      {"a string", R"("record")", "invalid type: string \"record\", expected struct Instance"},
      {"depth 127 under an unknown key", with(",\"deep\":" + std::string(126, '[') + std::string(126, ']')),
       ""},
      {"depth 128 under an unknown key", with(",\"deep\":" + std::string(127, '[') + std::string(127, ']')),
       "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    auto r = parse_instance(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.label << ": " << (r.ok() ? "" : r.error());
    } else {
      // Stops the whole test if the text reads, because the next lines need an error to look at.
      ASSERT_FALSE(r.ok()) << c.label;
      // The position is cut off before comparing, so the table need not state line and column.
      // Without a position `find` gives `npos` and the whole message would still match, which is
      // why the next check asks for it separately.
      EXPECT_EQ(r.error().substr(0, r.error().find(" at line ")), c.error) << c.label;
      EXPECT_NE(r.error().find(" at line "), std::string::npos) << c.label;
    }
  }
}

TEST(InstanceRecord, ArrayAndObjectFormsReadAlike) {
  // The loader is an object here and a plain string in the other text, so both spellings must give
  // the same value too.
  auto from_array = parse_instance(array13(R"({"Fabric":null})"));
  auto from_object = parse_instance(with(""));
  ASSERT_TRUE(from_array.ok()) << from_array.error();
  ASSERT_TRUE(from_object.ok()) << from_object.error();
  // Holds only if a null in the array and a member absent from the object read as the same empty
  // optional.
  EXPECT_EQ(*from_array, *from_object);
  EXPECT_EQ(from_object->loader, Loader::Fabric);
  EXPECT_FALSE(from_object->memory_mb.has_value());
}

TEST(InstanceRecord, FileFormIsTheGoldenText) {
  // The comparison is byte for byte, so a change to the sample instance or to the file layout
  // needs the fixture changed with it.
  const std::string golden = test::read_text(std::filesystem::path(QUARN_SOURCE_DIR) /
                                             "tests/unit/instances/fixtures/instance_full.json");
  Instance full = test::sample_instance();
  full.icon_data_url = "data:image/png;base64,AAAA";  // never stored
  EXPECT_EQ(instance_file_text(full), golden);
  auto back = parse_instance(golden);
  ASSERT_TRUE(back.ok()) << back.error();
  // The file holds null for the picture, so the expected value must lose it before the round trip
  // is compared.
  full.icon_data_url.reset();
  EXPECT_EQ(*back, full);
}

TEST(InstanceRecord, CompactFormWritesAllMembersInOrder) {
  // The loader and `installed` are left unset, so the expected text also pins their defaults,
  // `Vanilla` and false.
  Instance bare;
  bare.id = kId;
  bare.name = "a b";
  bare.icon = "custom";
  bare.version = "1.8.9";
  bare.created_at = -5;
  const std::string text = json::to_json(bare);
  EXPECT_EQ(text,
            R"({"id":")" + kId +
                R"(","name":"a b","icon":"custom","iconDataUrl":null,"version":"1.8.9","loader":"Vanilla",)"
                R"("loaderVersion":null,"createdAt":-5,"lastPlayed":null,"memoryMb":null,"javaPath":null,)"
                R"("jvmArgs":null,"installed":false})");
  auto back = parse_instance(text);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, bare);

  const std::string file = instance_file_text(bare);
  // The file form ends at the closing brace, with no newline after it.
  EXPECT_EQ(file.back(), '}');
  EXPECT_EQ(file.find('\r'), std::string::npos);
}

TEST(InstanceRecord, InstallResultAndLoaderWriters) {
  InstanceInstallResult result{test::sample_instance(), 42, "Listo"};
  const std::string text = json::to_json(result);
  // `rfind` with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind(R"({"instance":{"id":)", 0), 0u);
  // The fragment spans the end of the nested instance, so it also fixes that `installed` is its
  // last member and that the other two follow in this order.
  EXPECT_NE(text.find(R"("installed":true},"filesInstalled":42,"message":"Listo"})"), std::string::npos);
  EXPECT_EQ(json::to_json(Loader::NeoForge), "\"NeoForge\"");

  EXPECT_EQ(*loader_from_value("Quilt"), Loader::Quilt);
  // The nested braces build the object `{"Forge":null}`; in the list below, the same key with the
  // value 1 is refused.
  EXPECT_EQ(*loader_from_value({{"Forge", nullptr}}), Loader::Forge);
  for (const nlohmann::json& bad :
       {nlohmann::json("FABRIC"), nlohmann::json("fabric"), nlohmann::json(nullptr), nlohmann::json(3),
        nlohmann::json::object(), nlohmann::json({{"Forge", 1}}), nlohmann::json::array({"Forge"})})
    EXPECT_FALSE(loader_from_value(bad).ok()) << bad.dump();
}

// A loader named by a caller (a command, a catalogue's tag) is read in any ASCII case, but only
// by its own name: the record's stricter reading above is not loosened by it.
TEST(InstanceRecord, LoaderNamedByACaller) {
  // Spaces are not trimmed and a suffix is not ignored: `" fabric"` and `"fabric-loader"` both
  // give nothing.
  const std::pair<const char*, std::optional<Loader>> cases[] = {
      {"vanilla", Loader::Vanilla},   {"FABRIC", Loader::Fabric}, {"Forge", Loader::Forge},
      {"neoForge", Loader::NeoForge}, {"quilt", Loader::Quilt},   {"fabric-loader", std::nullopt},
      {" fabric", std::nullopt},      {"", std::nullopt},         {"forgé", std::nullopt}};
  for (const auto& [text, loader] : cases) EXPECT_EQ(loader_from_name(text), loader) << text;
  EXPECT_EQ(lowercase_loader_name(Loader::NeoForge), "neoforge");
}

}  // namespace

}  // namespace record_test
