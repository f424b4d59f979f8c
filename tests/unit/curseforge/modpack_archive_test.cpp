/*
 * Builds small zip archives in memory and checks what read_cf_modpack_archive returns for them:
 * the manifest with the override files, or the text of a refusal. Most archives carry the same
 * manifest text, so a case differs from a good pack only in the entry it is about. Size and count
 * limits are tested on both sides of the boundary where that is cheap, by passing a lowered
 * CfModpackLimits or by declaring a large size on a small entry. The last test calls the loader
 * functions directly, without an archive.
 */
#include "curseforge/modpack_archive.h"

#include <gtest/gtest.h>

#include "support/zip_builder.h"

namespace quarn::curseforge::modpack_archive_test {
namespace {

using test::ZipItem;

// `extra` is pasted between the files array and the closing brace, so it must begin with a comma.
// With no "overrides" key in it, the reader uses the folder "overrides". The number of values in
// this text is used by the value-limit test below, so adding a key here changes that test's
// boundary.
std::string manifest(const std::string& extra = "") {
  return R"({"minecraft":{"version":"1.20.1","modLoaders":[{"id":"forge-47.2.0","primary":true}]},)"
         R"("manifestType":"minecraftModpack","files":[{"projectID":1,"fileID":10},)"
         R"({"projectID":2,"fileID":20,"required":false}])" +
         extra + "}";
}

// The manifest names its folder "/extra/", and the outer slashes are ignored. Entries below it
// lose the prefix, with backslashes read as separators, so extra\config\a.toml becomes
// config/a.toml. Folder entries and .DS_Store yield nothing, and the usual "overrides" folder is
// ignored once another is named.
TEST(CfModpackArchive, ManifestAndOverrideFolder) {
  auto read = read_cf_modpack_archive(test::build_zip({
      ZipItem::stored("manifest.json", manifest(R"(,"overrides":"/extra/")")),
      ZipItem::stored("extra/", ""),
      ZipItem::stored("extra\\config\\a.toml", "a"),
      ZipItem::stored("extra/options.txt", "uno"),
      ZipItem::stored("extra/options.txt", "dos"),
      ZipItem::stored("extra/x/.DS_Store", "ds"),
      ZipItem::stored("overrides/ignored.txt", "no"),
      ZipItem::stored("mods/other.jar", "not read"),
  }));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->manifest.minecraft.version, "1.20.1");
  ASSERT_EQ(read->manifest.files.size(), 2u);
  // The first file has no "required" key, so true is the default; the second says false.
  EXPECT_TRUE(read->manifest.files[0].required);
  EXPECT_FALSE(read->manifest.files[1].required);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& o : read->overrides) got.emplace_back(o.path, o.data);
  // Both copies of options.txt are kept, in archive order; the reader neither merges nor refuses
  // duplicates.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"config/a.toml", "a"}, {"options.txt", "uno"}, {"options.txt", "dos"}}));
}

// Where an entry carries a Unicode name beside its stored one, it still gets one decision: the
// stored name finds the manifest and says whether an entry is a folder; the Unicode name is the one
// every other choice uses, so a file named like a folder is refused, and the manifest is never an
// override as well.
TEST(CfModpackArchive, EachEntryIsOneThingWhateverItsUnicodeNameSays) {
  using test::with_unicode_path;
  // In with_unicode_path the stored name comes first and the Unicode name second. In the first
  // case the stored name ends in a slash, so the entry is a folder and yields nothing, whatever
  // its other name says. In the second the stored name is a file, so the Unicode path d/ is judged
  // as a file path and refused.
  struct Case {
    std::string what;
    std::vector<ZipItem> entries;
    std::string outcome;  // "!" + the refusal, else the overrides read, as "path=bytes;"
  } cases[] = {
      {"a folder whose Unicode name is a file",
       {ZipItem::stored("manifest.json", manifest()),
        with_unicode_path("overrides/d/", "overrides/f.txt", "")},
       ""},
      {"a file whose Unicode name is a folder",
       {ZipItem::stored("manifest.json", manifest()),
        with_unicode_path("overrides/a.txt", "overrides/d/", "a")},
       "!Segmento de ruta no permitido: d/"},
      {"a file whose Unicode name is the override folder",
       {ZipItem::stored("manifest.json", manifest()),
        with_unicode_path("overrides/a.txt", "overrides/", "a")},
       "!Segmento de ruta no permitido: overrides/"},
      {"the manifest, whose Unicode name is an override",
       {with_unicode_path("manifest.json", "overrides/mods/from-manifest.jar", manifest()),
        ZipItem::stored("overrides/a.txt", "a")},
       "a.txt=a;"},
  };
  for (const auto& c : cases) {
    auto read = read_cf_modpack_archive(test::build_zip(c.entries));
    std::string outcome;
    if (!read) outcome = "!" + read.error();
    // A refused archive has no overrides to look at, so the loop then runs over an empty list and
    // the outcome is the error alone.
    for (const auto& o : read ? read->overrides : std::vector<CfOverrideFile>{})
      outcome += o.path + "=" + o.data + ";";
    EXPECT_EQ(outcome, c.outcome) << c.what;
  }
}

TEST(CfModpackArchive, Refusals) {
  std::vector<ZipItem> many = {ZipItem::stored("manifest.json", manifest())};
  // 24,999 folders and the manifest make 25,000 entries, the most that is accepted. The one added
  // afterwards is refused, which also shows that empty folders count.
  for (int i = 0; i < 24'999; ++i) many.push_back(ZipItem::stored("d" + std::to_string(i) + "/", ""));
  EXPECT_TRUE(read_cf_modpack_archive(test::build_zip(many)).ok());
  many.push_back(ZipItem::stored("more/", ""));
  EXPECT_EQ(read_cf_modpack_archive(test::build_zip(many)).error(),
            "El modpack supera el límite máximo de archivos.");

  auto big = ZipItem::stored("overrides/big.bin", "x");
  // One byte over 256 MiB (268,435,456). Only the size field is raised and the data stays one
  // byte, so the test needs no huge buffer.
  big.size = 268'435'457;
  auto big_manifest = ZipItem::stored("manifest.json", manifest());
  // One byte over 16 MiB (16,777,216), again with the real text left small.
  big_manifest.size = 16'777'217;
  // The manifest must sit at the root under its exact lower-case name, so a copy in a folder or
  // with a capital counts as absent. The last override cases have well-formed paths and are
  // refused for the names they use; .Game.Lock shows that letter case does not matter there, nor
  // that the name is a folder.
  struct Case {
    std::string what, bytes, error;
  } cases[] = {
      {"not a zip", "nada", "Modpack CurseForge .zip inválido: "},
      {"manifest in a folder", test::build_zip({ZipItem::stored("pack/manifest.json", manifest())}),
       "El archivo .zip no contiene manifest.json de CurseForge."},
      {"manifest letter case", test::build_zip({ZipItem::stored("Manifest.json", manifest())}),
       "El archivo .zip no contiene manifest.json de CurseForge."},
      {"manifest too large", test::build_zip({big_manifest}), "manifest.json supera el límite permitido."},
      {"no minecraft", test::build_zip({ZipItem::stored("manifest.json", R"({"files":[]})")}),
       "manifest.json inválido: missing field `minecraft`"},
      {"no version", test::build_zip({ZipItem::stored("manifest.json", R"({"minecraft":{}})")}),
       "manifest.json inválido: missing field `version`"},
      {"unsafe override",
       test::build_zip(
           {ZipItem::stored("manifest.json", manifest()), ZipItem::stored("overrides/a/../../x", "x")}),
       "Segmento de ruta no permitido: a/../../x"},
      {"launcher record",
       test::build_zip(
           {ZipItem::stored("manifest.json", manifest()), ZipItem::stored("overrides/instance.json", "{}")}),
       "Ruta relativa insegura rechazada: instance.json"},
      {"something below the run lock's name",
       test::build_zip(
           {ZipItem::stored("manifest.json", manifest()), ZipItem::stored("overrides/.Game.Lock/keep", "")}),
       "Ruta relativa insegura rechazada: .Game.Lock/keep"},
      {"override over 256 MiB", test::build_zip({ZipItem::stored("manifest.json", manifest()), big}),
       "El override big.bin supera el límite de 256 MB por archivo."},
  };
  for (const auto& c : cases) {
    auto read = read_cf_modpack_archive(c.bytes);
    ASSERT_FALSE(read.ok()) << c.what;
    // Only the start is compared, because the message for a broken zip goes on with a reason after
    // the colon.
    EXPECT_EQ(read.error().substr(0, c.error.size()), c.error) << c.what << ": " << read.error();
  }

  CfModpackLimits limits;
  limits.max_total_bytes = 10;
  // `a` takes n - 4 bytes and `b` four, so the overrides total n; n must be at least 4 or the
  // unsigned subtraction wraps. pack(10) holds 6 + 4 and just fits, pack(11) holds 7 + 4 and does
  // not, though neither file alone passes 10. The manifest is longer than 10 bytes, so it is not
  // part of the total.
  const auto pack = [](std::size_t n) {
    return test::build_zip({ZipItem::stored("manifest.json", manifest()),
                            ZipItem::stored("overrides/a", std::string(n - 4, 'a')),
                            ZipItem::stored("overrides/b", "bbbb")});
  };
  EXPECT_TRUE(read_cf_modpack_archive(pack(10), limits).ok());
  EXPECT_EQ(read_cf_modpack_archive(pack(11), limits).error(), "Los overrides del modpack superan 1 GB.");
}

// What the manifest's records would hold is bounded before they are read: 300,000 empty loader
// entries (3 MB of text) would take tens of MiB as records.
TEST(CfModpackArchive, ManifestValuesAreCountedBeforeTheyAreRead) {
  std::string loaders = R"({"id":""})";
  // Starts at 1 because the first entry is already there without a comma. The 3 MB of text is well
  // below the 16 MiB size limit, so the refusal comes from the count of values, although the
  // message is the same.
  for (int i = 1; i < 300'000; ++i) loaders += R"(,{"id":""})";
  const std::string text = R"({"minecraft":{"version":"1.20.1","modLoaders":[)" + loaders + "]}}";
  EXPECT_EQ(read_cf_modpack_archive(test::build_zip({ZipItem::stored("manifest.json", text)})).error(),
            "manifest.json supera el límite permitido.");

  // manifest() holds 16 values.
  CfModpackLimits limits;
  // Objects, arrays and scalars count one each and keys do not: the root, 6 for minecraft with its
  // contents, 1 for manifestType, and 8 for the files array with its two records (3 and 4 values).
  // The limit itself is accepted, one less is refused.
  limits.max_manifest_values = 16;
  const std::string sound = test::build_zip({ZipItem::stored("manifest.json", manifest())});
  EXPECT_TRUE(read_cf_modpack_archive(sound, limits).ok());
  limits.max_manifest_values = 15;
  EXPECT_EQ(read_cf_modpack_archive(sound, limits).error(), "manifest.json supera el límite permitido.");
}

// The entry marked primary wins over an earlier one; with none marked the first is taken, and an
// empty list means Vanilla.
TEST(CfModpackArchive, LoaderChoice) {
  using instances::Loader;
  EXPECT_EQ(choose_cf_loader({{"fabric-0.15.7", false}, {"forge-47.2.0", true}}).loader, Loader::Forge);
  EXPECT_EQ(choose_cf_loader({{"fabric-0.15.7", false}, {"forge-47.2.0", false}}).loader, Loader::Fabric);
  EXPECT_EQ(choose_cf_loader({}).loader, Loader::Vanilla);
  // The id is split at the first hyphen and lowered, so the version keeps its own hyphen and
  // becomes "21.1.1-beta".
  const auto upper = parse_cf_loader_id("NEOFORGE-21.1.1-BETA");
  EXPECT_EQ(upper.loader, Loader::NeoForge);
  EXPECT_EQ(upper.version, "21.1.1-beta");
  EXPECT_EQ(parse_cf_loader_id("quilt-0.26").loader, Loader::Quilt);
  // A known loader with nothing after the hyphen has an empty version, whereas an unknown loader
  // below has no version at all.
  EXPECT_EQ(parse_cf_loader_id("forge-").version, "");
  const auto other = parse_cf_loader_id("liteloader-1.0");
  EXPECT_EQ(other.loader, Loader::Vanilla);
  EXPECT_FALSE(other.version);
}

}  // namespace
}  // namespace quarn::curseforge::modpack_archive_test
