/*
 * Pins down which texts the instance ID and field checks accept, what they hand back after
 * trimming, and the exact refusal they answer. Most tests are tables: a row holds an input with
 * either the stored value or the error, and a loop feeds it to the check and compares the Result.
 * Limits are tested in pairs, the last accepted size beside the first refused one, so an
 * off-by-one change shows up. Messages are compared whole, so rewording one in the validation code
 * means changing it here too.
 */
#include <gtest/gtest.h>

#include "helpers.h"
#include "instances/paths.h"
#include "instances/validation.h"
#include "platform/uuid.h"

namespace ids_and_checks_test {

using namespace quarn;
using namespace quarn::instances;

namespace {

// kForm answers a real UUID in another spelling (capitals, no hyphens, braces, a urn:uuid:
// prefix). kBad answers text that is no UUID at all, which includes the empty text and a good ID
// with a blank beside it.
constexpr const char* kBad = "ID de instancia inválido.";
constexpr const char* kForm = "Formato de UUID de instancia inválido.";

TEST(InstanceIds, OnlyTheCanonicalFormPasses) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Case {
    std::string text;
    const char* error;  // nullptr: accepted
  };
  // The all-zero UUID passes, so version and variant digits are not checked. The moved hyphen
  // keeps the length at 36, and round brackets give 38 characters just as braces do, yet both get
  // kBad: length alone does not decide the refusal.
  const std::vector<Case> cases = {
      {id, nullptr},
      {"00000000-0000-0000-0000-000000000000", nullptr},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", kForm},
      {"0f8fad5b-d9cb-469f-a165-70867728950E", kForm},
      {"0f8fad5bd9cb469fa16570867728950e", kForm},
      {"{" + id + "}", kForm},
      {"urn:uuid:" + id, kForm},
      {"URN:UUID:" + id, kForm},
      {"", kBad},
      {" " + id, kBad},
      {id + " ", kBad},
      {"0f8fad5bd-9cb-469f-a165-70867728950e", kBad},
      {"0f8fad5g-d9cb-469f-a165-70867728950e", kBad},
      {"..", kBad},
      {"../0f8fad5b-d9cb-469f-a165-70867728950", kBad},
      {"0f8fad5b/d9cb-469f-a165-70867728950e", kBad},
      {"0f8fad5b\\d9cb-469f-a165-70867728950e", kBad},
      {"(" + id + ")", kBad},
  };
  for (const auto& c : cases) {
    auto r = validate_instance_id(c.text);
    // The typed id is made by the same check, with the same refusals.
    auto typed = InstanceId::check(c.text);
    // Accepted text must come back unchanged from both functions; no other spelling is quietly
    // turned into the canonical one.
    if (!c.error) {
      ASSERT_TRUE(r.ok()) << c.text;
      EXPECT_EQ(*r, c.text);
      ASSERT_TRUE(typed.ok()) << c.text;
      EXPECT_EQ(typed->text(), c.text);
    } else {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
      ASSERT_FALSE(typed.ok()) << c.text;
      EXPECT_EQ(typed.error(), c.error) << c.text;
    }
  }
  // Ties the generator to the check, since the next test dereferences InstanceId::check on a
  // generated ID without testing it first.
  const std::string fresh = platform::new_uuid_v4();
  EXPECT_TRUE(validate_instance_id(fresh).ok());
}

TEST(InstanceIds, FoldersAreNamedNotCreated) {
  test::InstancesEnv env;
  const std::string id = platform::new_uuid_v4();
  auto dir = instance_dir(env.app, *InstanceId::check(id));
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, env.dir.path() / "instances" / id);
  // Working out the path must leave the disk alone: not even the instances root exists afterwards.
  EXPECT_FALSE(std::filesystem::exists(env.root()));
  EXPECT_EQ(InstanceId::check("../x").error(), kBad);
}

struct Check {
  std::string input;
  std::optional<std::string> expected;  // stored value, nothing for absent
  // When set, the input must be refused with this text and `expected` is not read.
  const char* error = nullptr;
};

TEST(FieldChecks, Version) {
  const char* required = "La versión de Minecraft es obligatoria (máximo 60 caracteres).";
  const char* chars = "La versión de Minecraft contiene caracteres no permitidos.";
  // Blanks are trimmed before the other checks, so three spaces count as missing while an inner
  // space is a forbidden character. Trimming covers U+00A0 and U+3000 as well. That literal is
  // split in two because a hex escape takes all hex digits that follow, and \xA0 would otherwise
  // swallow the 1 of 1.20.
  const std::vector<Check> cases = {
      {" 1.20.1 ", "1.20.1"},
      {"1.21-rc1", "1.21-rc1"},
      {"24w14a", "24w14a"},
      {"b1.7.3", "b1.7.3"},
      {"a_b", "a_b"},
      {std::string(60, '1'), std::string(60, '1')},
      {std::string(61, '1'), {}, required},
      {"", {}, required},
      {"   ", {}, required},
      {"1.20 .1", {}, chars},
      {"1.20/1", {}, chars},
      {"1.20+1", {}, chars},
      {"1.20é", {}, chars},
      {"\xC2\xA0"
       "1.20\xE3\x80\x80",
       "1.20"},
  };
  for (const auto& c : cases) {
    auto r = validate_minecraft_version(c.input);
    // Refused rows leave `expected` empty, so it may be dereferenced only in the other branch. An
    // input accepted by mistake yields "" here, which matches no message and fails the row.
    if (c.error)
      EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.input;
    else
      EXPECT_EQ(r.ok() ? *r : r.error(), *c.expected) << c.input;
  }
}

TEST(FieldChecks, OptionalTexts) {
  const char* long_icon = "Identificador de icono demasiado largo.";
  const char* loader = "Versión de cargador de mods inválida.";
  const char* java = "La ruta de Java contiene caracteres inválidos.";
  const char* jvm = "Los argumentos JVM son inválidos o demasiado largos.";
  using Fn = std::function<Result<std::optional<std::string>>(const std::optional<std::string>&)>;
  // validate_icon_id answers a plain string, because a missing icon becomes the default one, so
  // this wrapper gives it the same signature as the other checks in the table.
  Fn icon = [](const std::optional<std::string>& v) -> Result<std::optional<std::string>> {
    auto r = validate_icon_id(v);
    if (!r) return r.take_error();
    return std::optional<std::string>(*r);
  };
  struct Case {
    const char* label;
    Fn fn;
    std::optional<std::string> input;
    std::optional<std::string> expected;
    const char* error = nullptr;
  };
  // "recommended" is stored as absent, but only in lower case: "Recommended" is kept as an
  // ordinary version. A plus sign is fine here although the Minecraft version refuses it. The NUL
  // row passes its length of 4, since a string built from the bare literal would end at "/a".
  const std::vector<Case> cases = {
      {"icon absent", icon, std::nullopt, "block:oak_planks"},
      {"icon blank", icon, "   ", "block:oak_planks"},
      {"icon 48 bytes", icon, std::string(48, 'x'), std::string(48, 'x')},
      {"icon 49 bytes", icon, std::string(49, 'x'), {}, long_icon},
      {"icon trimmed", icon, " custom ", "custom"},
      {"loader version recommended", validate_loader_version, "recommended", std::nullopt},
      {"loader version Recommended", validate_loader_version, "Recommended", "Recommended"},
      {"loader version blank", validate_loader_version, "  ", std::nullopt},
      {"loader version plus", validate_loader_version, "0.16.9+build.1", "0.16.9+build.1"},
      {"loader version forge", validate_loader_version, " 1.20.1-47.2.0 ", "1.20.1-47.2.0"},
      {"loader version slash", validate_loader_version, "1/2", {}, loader},
      {"loader version 80", validate_loader_version, std::string(80, 'a'), std::string(80, 'a')},
      {"loader version 81", validate_loader_version, std::string(81, 'a'), {}, loader},
      {"java path long", validate_java_path, "/" + std::string(500, 'j'), "/" + std::string(500, 'j')},
      {"java path blank", validate_java_path, " \t", std::nullopt},
      {"java path line feed", validate_java_path, "/usr/bin/\njava", {}, java},
      {"java path NUL", validate_java_path, std::string("/a\0b", 4), {}, java},
      {"jvm args 2048", validate_jvm_args, std::string(2048, 'x'), std::string(2048, 'x')},
      {"jvm args 2049", validate_jvm_args, std::string(2049, 'x'), {}, jvm},
      {"jvm args carriage return", validate_jvm_args, "-Xmx1G\r-Xms1G", {}, jvm},
      {"jvm args trimmed", validate_jvm_args, "  -Xss2M  ", "-Xss2M"},
  };
  for (const auto& c : cases) {
    auto r = c.fn(c.input);
    // "(accepted)" equals none of the messages, so a wrongly accepted input fails and says so.
    if (c.error) {
      EXPECT_EQ(r.ok() ? "(accepted)" : r.error(), c.error) << c.label;
    } else {
      ASSERT_TRUE(r.ok()) << c.label << ": " << r.error();
      EXPECT_EQ(*r, c.expected) << c.label;
    }
  }
}

TEST(FieldChecks, MemoryAndNames) {
  const char* memory = "La memoria por instancia debe estar entre 1024 MB y 65536 MB.";
  EXPECT_EQ(*validate_memory_mb(1024), 1024u);
  EXPECT_EQ(*validate_memory_mb(65536), 65536u);
  // Absent memory is a success that holds no value, not a refusal.
  EXPECT_FALSE(validate_memory_mb(std::nullopt)->has_value());
  EXPECT_EQ(validate_memory_mb(1023).error(), memory);
  EXPECT_EQ(validate_memory_mb(65537).error(), memory);

  const std::string eighty(80, 'n');
  std::string multibyte;
  // Each ñ takes two bytes in UTF-8, so this is 80 characters in 160 bytes. A limit counted in
  // bytes would cut or refuse it.
  for (int i = 0; i < 80; ++i) multibyte += "ñ";
  EXPECT_EQ(normalize_new_name("", Loader::Fabric, "1.20.1"), "Fabric 1.20.1");
  EXPECT_EQ(normalize_new_name(" \u3000", Loader::NeoForge, "1.21"), "NeoForge 1.21");
  EXPECT_EQ(normalize_new_name(" mi mundo ", Loader::Vanilla, "1"), "mi mundo");
  EXPECT_EQ(normalize_new_name(multibyte, Loader::Vanilla, "1"), multibyte);
  // A new name of 81 characters is cut to its first 80, whereas validate_name below refuses the
  // same length.
  EXPECT_EQ(normalize_new_name(multibyte + "é", Loader::Vanilla, "1"), multibyte);
  EXPECT_EQ(normalize_new_name("a/b\nc", Loader::Vanilla, "1"), "a/b\nc");
  // The cut text keeps a blank that ends up last.
  EXPECT_EQ(normalize_new_name(std::string(79, 'x') + " y", Loader::Vanilla, "1"),
            std::string(79, 'x') + " ");

  const char* name = "El nombre debe tener entre 1 y 80 caracteres.";
  // Trimming comes before counting: 82 characters go in, and the 80 that remain are within the
  // limit.
  EXPECT_EQ(*validate_name(" " + multibyte + " "), multibyte);
  EXPECT_EQ(validate_name(multibyte + "ñ").error(), name);
  EXPECT_EQ(validate_name("   ").error(), name);
  EXPECT_EQ(*validate_name(eighty), eighty);
}

}  // namespace

}  // namespace ids_and_checks_test
