/*
 * Checks the three validators behind the skin commands directly, without accounts or a data
 * folder: one for ids, one for the model and one for the bytes of a PNG. Tables pair each input
 * with its exact error text or with acceptance. Where an input breaks several rules at once, the
 * expected text fixes which check has to come first.
 */
#include <gtest/gtest.h>

#include "skin_pngs.h"
#include "skins/checks.h"

namespace checks_test {

using namespace quarn;
using namespace quarn::skins;

namespace {

constexpr const char* kInvalidId = "Identificador de skin inválido.";
constexpr const char* kIdFormat = "Formato de UUID de skin inválido.";
constexpr const char* kModel = "Modelo de skin inválido (usa 'classic' o 'slim').";
constexpr const char* kSize = "La skin debe ser un PNG válido de hasta 1 MB.";
constexpr const char* kSignature = "El archivo seleccionado no es una imagen PNG válida.";
constexpr const char* kCorrupt = "El archivo PNG está corrupto o no es una imagen válida.";

// Width comes first in the message, so 32x64 is reported as (32x64) and not mistaken for the
// accepted 64x32.
std::string dimensions(int w, int h) {
  return "Dimensiones inválidas (" + std::to_string(w) + "x" + std::to_string(h) +
         "). Minecraft requiere 64x64 o 64x32 píxeles.";
}

// Two refusals are told apart. Other spellings of a UUID, such as upper case, no hyphens, braces
// or the urn: prefix, get the format text. Strings that are no UUID in any spelling get the other
// one, and a single blank or slash around a good id is enough for that.
TEST(SkinChecks, IdsAreCanonicalUuidsOfAnyVersion) {
  struct Case {
    std::string id;
    const char* error;  // null: accepted
  } cases[] = {
      {"0f8fad5b-d9cb-469f-a165-70867728950e", nullptr},
      {"00000000-0000-0000-0000-000000000000", nullptr},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", nullptr},  // version 1
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", kIdFormat},
      {"0f8fad5bd9cb469fa16570867728950e", kIdFormat},
      {"{0f8fad5b-d9cb-469f-a165-70867728950e}", kIdFormat},
      {"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", kIdFormat},
      {"", kInvalidId},
      {"skin", kInvalidId},
      {"../0f8fad5b-d9cb-469f-a165-70867728950", kInvalidId},
      {"0f8fad5b-d9cb-469f-a165-70867728950g", kInvalidId},
      {" 0f8fad5b-d9cb-469f-a165-70867728950e", kInvalidId},
      {"0f8fad5b-d9cb-469f-a165-70867728950e/", kInvalidId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto r = validate_skin_id(c.id);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      // An accepted id comes back unchanged.
      EXPECT_EQ(*r, c.id);
    }
  }
}

TEST(SkinChecks, ModelIsClassicOrSlimExactly) {
  EXPECT_EQ(*validate_skin_model("classic"), "classic");
  EXPECT_EQ(*validate_skin_model("slim"), "slim");
  // Neither blanks nor case are forgiven, so the caller has to send the exact word.
  for (const char* bad : {"Slim", "CLASSIC", "wide", " slim", "slim ", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(validate_skin_model(bad).error(), kModel);
  }
}

// The expected texts fix the order: byte count, signature, picture size, then the pixel rows. A
// damaged 128x128 picture is therefore reported for its size, while a 64x64 one without rows
// passes the size step and fails as corrupt.
TEST(SkinChecks, PngCheckTakesEachStepInTurn) {
  const std::string skin64 = test::skin_png(64, 64);
  // Twenty bytes are refused with the signature text even though the first eight are right. The
  // same signature with 200 bytes behind it passes that step and is reported as corrupt.
  const std::string signature_only = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(12, '\0');
  struct Case {
    const char* label;
    std::string bytes;
    std::string error;  // empty: accepted
  } cases[] = {
      {"64x64", skin64, ""},
      {"64x32", test::skin_png(64, 32), ""},
      {"exactly 1 MiB", test::padded_png(skin64, kMaxSkinBytes), ""},
      {"one byte over 1 MiB", test::padded_png(skin64, kMaxSkinBytes + 1), kSize},
      {"empty", "", kSize},
      {"20 bytes beginning with the signature", signature_only, kSignature},
      {"a JPEG", test::jpeg_image(64, 64), kSignature},
      {"damaged pixel data", test::with_damaged_pixels(skin64), kCorrupt},
      {"cut short", skin64.substr(0, skin64.size() / 2), kCorrupt},
      {"signature and garbage", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, 'x'), kCorrupt},
      {"64x48", test::skin_png(64, 48), dimensions(64, 48)},
      {"32x32", test::skin_png(32, 32), dimensions(32, 32)},
      {"128x128", test::skin_png(128, 128), dimensions(128, 128)},
      {"32x64 (sides swapped)", test::skin_png(32, 64), dimensions(32, 64)},
      // The size is read from the header before any row is decoded: a small file may declare a
      // picture whose rows would take seconds to decode.
      {"damaged and of the wrong size", test::with_damaged_pixels(test::skin_png(128, 128)),
       dimensions(128, 128)},
      {"declares 100000x60000", test::png_declaring(100000, 60000), dimensions(100000, 60000)},
      {"declares 64x64, no rows", test::png_declaring(64, 64), kCorrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // No row expects the prefix passed here; the texts are compared whole and without it.
    auto r = validate_skin_png(c.bytes, "Error validando PNG: ");
    if (c.error.empty()) {
      ASSERT_TRUE(r.ok()) << r.error();
      // Width alone is enough for both accepted sizes, since 64x64 and 64x32 share it.
      EXPECT_EQ(r->width, 64);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

}  // namespace

}  // namespace checks_test
