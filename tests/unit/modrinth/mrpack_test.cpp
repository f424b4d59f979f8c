/*
 * Exercises the reading of a .mrpack from both ends. The index tests turn JSON text into a
 * MrpackIndex, then into a plan with game version and loader, and each file record into a download
 * job. The archive tests build ZIP files in memory, pass them to read_mrpack_archive and look at
 * the index and overrides that come out, or at the refusal. Many cases sit exactly on a limit and
 * one step past it, so changing a limit means changing the numbers here as well.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "content/loader_names.h"
#include "content/pack_paths.h"
#include "modrinth/mrpack_archive.h"
#include "modrinth/mrpack_index.h"
#include "support/seven_zip.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace quarn::modrinth::mrpack_test {

using namespace quarn::content;
namespace {

namespace fs = std::filesystem;
using test::ZipItem;

// Every part can be replaced as raw JSON text, which lets a case hold a wrong type, a repeated key
// or a broken value that a JSON library would not write. The defaults give an index that plans.
std::string index_json(const std::string& dependencies = R"({"minecraft":"1.20.1","fabric-loader":"0.15.7"})",
                       const std::string& files = "[]",
                       const std::string& head = R"("formatVersion":1,"game":"minecraft")") {
  return "{" + head + R"(,"name":"Pack","files":)" + files + R"(,"dependencies":)" + dependencies + "}";
}

Result<MrpackPlan> plan_of(const std::string& text) {
  QUARN_TRY(const MrpackIndex index, parse_mrpack_index(text));
  return plan_mrpack(index);
}

// Writes n records with distinct paths and no hashes or downloads. That is enough for the count
// check, because planning does not refuse such records; preparing one for download would.
std::string files_json(std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ",";
    out += R"({"path":"mods/m)" + std::to_string(i) + R"(.jar","hashes":{},"downloads":[]})";
  }
  return out + "]";
}

// The version must be the integer 1: 1.0 and "1" already fail as the wrong type, while 2 reads
// well and is refused as incompatible. The game name and the minecraft key are case-sensitive. A
// top-level member given twice is an error, unlike a repeated dependency key, which the next test
// accepts.
TEST(MrpackIndex, FormatGameAndFileCount) {
  const std::string incompatible = "El archivo .mrpack tiene un formato incompatible.";
  struct Case {
    std::string what, text, error;  // error empty: plans
  } cases[] = {
      {"format 1", index_json(), ""},
      {"format 2", index_json("{\"minecraft\":\"1.20.1\"}", "[]", R"("formatVersion":2,"game":"minecraft")"),
       incompatible},
      {"format 1.0", index_json("{}", "[]", R"("formatVersion":1.0,"game":"minecraft")"),
       "modrinth.index.json inválido"},
      {"format \"1\"", index_json("{}", "[]", R"("formatVersion":"1","game":"minecraft")"),
       "modrinth.index.json inválido"},
      {"game Minecraft",
       index_json("{\"minecraft\":\"1.20.1\"}", "[]", R"("formatVersion":1,"game":"Minecraft")"),
       incompatible},
      {"10,000 files", index_json(R"({"minecraft":"1.20.1"})", files_json(10'000)), ""},
      {"10,001 files", index_json(R"({"minecraft":"1.20.1"})", files_json(10'001)), incompatible},
      {"member twice",
       R"({"formatVersion":1,"formatVersion":1,"game":"minecraft","files":[],"dependencies":{}})",
       "modrinth.index.json inválido"},
      {"no minecraft", index_json(R"({"fabric-loader":"0.15.7"})"),
       "El modpack no especifica una versión de Minecraft."},
      {"Minecraft key", index_json(R"({"Minecraft":"1.20.1"})"),
       "El modpack no especifica una versión de Minecraft."},
      {"bad version", index_json(R"({"minecraft":"1.20 1"})"), "Versión de Minecraft inválida."},
  };
  for (const auto& c : cases) {
    auto parsed = parse_mrpack_index(c.text);
    // A parse failure is replaced by a short fixed text, since only the fact that parsing failed
    // matters here, not the parser's own wording.
    Result<MrpackPlan> plan =
        parsed ? plan_mrpack(*parsed) : Result<MrpackPlan>(fail("modrinth.index.json inválido"));
    if (c.error.empty()) {
      EXPECT_TRUE(plan.ok()) << c.what << ": " << plan.error();
    } else {
      ASSERT_FALSE(plan.ok()) << c.what;
      EXPECT_EQ(plan.error().substr(0, c.error.size()), c.error) << c.what;
    }
  }
}

// The first key that names a loader decides, so forge before neoforge gives Forge and the reverse
// order gives NeoForge. The order of the document must therefore survive parsing; a map sorted by
// key would lose it. Unknown keys such as optifine are skipped, loader names ignore case, and
// without a loader key the plan is Vanilla with no version.
TEST(MrpackIndex, LoaderKeysInDocumentOrder) {
  using instances::Loader;
  struct Case {
    std::string dependencies;
    Loader loader;
    std::optional<std::string> version;
  } cases[] = {
      {R"({"minecraft":"1.20.1","fabric-loader":"0.15.7"})", Loader::Fabric, "0.15.7"},
      {R"({"Fabric-Loader":"0.15.7","minecraft":"1.20.1"})", Loader::Fabric, "0.15.7"},
      {R"({"minecraft":"1.20.1","Quilt-Loader":"0.26"})", Loader::Quilt, "0.26"},
      {R"({"minecraft":"1.20.1","NEOFORGE":"21.1.1"})", Loader::NeoForge, "21.1.1"},
      {R"({"minecraft":"1.20.1","forge":"47.2.0","neoforge":"47.1.1"})", Loader::Forge, "47.2.0"},
      {R"({"minecraft":"1.20.1","neoforge":"47.1.1","forge":"47.2.0"})", Loader::NeoForge, "47.1.1"},
      {R"({"minecraft":"1.20.1","optifine":"x","quilt":"0.1"})", Loader::Quilt, "0.1"},
      {R"({"minecraft":"1.20.1"})", Loader::Vanilla, std::nullopt},
  };
  for (const auto& c : cases) {
    auto plan = plan_of(index_json(c.dependencies));
    ASSERT_TRUE(plan.ok()) << c.dependencies << ": " << plan.error();
    EXPECT_EQ(plan->game_version, "1.20.1");
    EXPECT_EQ(plan->loader, c.loader) << c.dependencies;
    EXPECT_EQ(plan->loader_version, c.version) << c.dependencies;
  }
  // A key given twice keeps its first place and its later value.
  auto index =
      parse_mrpack_index(index_json(R"({"minecraft":"1.19","fabric-loader":"1","minecraft":"1.20.1"})"));
  ASSERT_TRUE(index.ok()) << index.error();
  EXPECT_EQ(index->dependencies.find("minecraft"), "1.20.1");
  // Two entries remain: minecraft stays in front with 1.20.1, and fabric-loader follows it.
  EXPECT_EQ(index->dependencies.entries.front().first, "minecraft");

  // The same in an object of 160,000 keys: each repeated key keeps its place and its last value.
  std::string many = R"({"minecraft":"1.19")";
  // The size matters as much as the result: searching the list so far for each new key would take
  // about 12.8 billion comparisons, so a repeated key has to be found some faster way.
  for (int i = 0; i < 160'000; ++i) many += ",\"k" + std::to_string(i) + "\":\"" + std::to_string(i) + "\"";
  many += R"(,"k7":"siete","minecraft":"1.20.1","k159999":"último"})";
  index = parse_mrpack_index(index_json(many));
  ASSERT_TRUE(index.ok()) << index.error();
  const auto& entries = index->dependencies.entries;
  // 160,000 numbered keys plus minecraft; the three repeats at the end add no entry.
  ASSERT_EQ(entries.size(), 160'001u);
  EXPECT_EQ(entries[0], std::make_pair(std::string("minecraft"), std::string("1.20.1")));
  // minecraft takes place 0, so key kN stands at N + 1: k7 at 8 and k499 at 500.
  EXPECT_EQ(entries[8], std::make_pair(std::string("k7"), std::string("siete")));
  EXPECT_EQ(entries.back(), std::make_pair(std::string("k159999"), std::string("último")));
  EXPECT_EQ(entries[500], std::make_pair(std::string("k499"), std::string("499")));
}

// A name from the caller wins over the one in the index. With neither, the name is made of the
// loader and the game version, here "Quilt 1.20.4".
TEST(MrpackIndex, NamesAndIcons) {
  auto index = *parse_mrpack_index(index_json(R"({"minecraft":"1.20.4","quilt-loader":"0.26"})"));
  const auto plan = *plan_mrpack(index);
  EXPECT_EQ(mrpack_instance_name(std::string("Del catálogo"), index, plan), "Del catálogo");
  EXPECT_EQ(mrpack_instance_name(std::nullopt, index, plan), "Pack");
  // Clears the name so that the next call has to fall back to the plan.
  index.name.reset();
  EXPECT_EQ(mrpack_instance_name(std::nullopt, index, plan), "Quilt 1.20.4");
  EXPECT_EQ(loader_icon(plan.loader), "block:bricks");
}

TEST(MrpackIndex, ClientFilesUrlsAndDigests) {
  const std::string sha512(128, 'a');
  const std::string sha1(40, 'B');
  // Dereferences the result without a check, so the JSON given here must always form a complete
  // record.
  const auto file = [](const std::string& json) { return *json::from_text<MrpackFile>(json); };

  // env matrix
  EXPECT_TRUE(is_client_file(file(R"({"path":"a","hashes":{},"downloads":[]})")));
  EXPECT_TRUE(is_client_file(file(R"({"path":"a","hashes":{},"env":null,"downloads":[]})")));
  EXPECT_TRUE(is_client_file(file(R"({"path":"a","hashes":{},"env":{"server":"required"},"downloads":[]})")));
  EXPECT_TRUE(is_client_file(
      file(R"({"path":"a","hashes":{},"env":{"client":"required","server":"unsupported"},"downloads":[]})")));
  // The comparison is exact. "optional" and "unsupported" leave a file out, but "Optional" is
  // neither and the file is kept, as it is when env or its client member is missing.
  EXPECT_TRUE(is_client_file(file(R"({"path":"a","hashes":{},"env":{"client":"Optional"},"downloads":[]})")));
  EXPECT_FALSE(
      is_client_file(file(R"({"path":"a","hashes":{},"env":{"client":"optional"},"downloads":[]})")));
  EXPECT_FALSE(is_client_file(
      file(R"({"path":"a","hashes":{},"env":{"client":"unsupported","server":"required"},"downloads":[]})")));

  using enum content::PackDigestAlgorithm;
  // For a refused record only the error is compared, so the url, algorithm and path of those rows
  // are fillers.
  struct Case {
    std::string what, json, url;
    content::PackDigestAlgorithm algorithm;
    std::string path, error;
  } cases[] = {
      {"CDN after plain HTTP",
       R"({"path":"mods\\a.jar","hashes":{"sha1":")" + sha1 +
           R"("},"downloads":["http://cdn.modrinth.com/a.jar","https://cdn.modrinth.com/a.jar"]})",
       "https://cdn.modrinth.com/a.jar", Sha1, "mods/a.jar", ""},
      {"CDN wins over an earlier GitHub URL",
       R"({"path":"mods/a.jar","hashes":{"sha512":")" + sha512 + R"(","sha1":")" + sha1 +
           R"("},"downloads":["https://raw.githubusercontent.com/x/a.jar","https://cdn.modrinth.com/a.jar"]})",
       "https://cdn.modrinth.com/a.jar", Sha512, "mods/a.jar", ""},
      {"second list",
       R"({"path":"mods/a.jar","hashes":{"sha1":")" + sha1 +
           R"("},"downloads":["https://evil.example/a.jar","https://github.com/x/a.jar"]})",
       "https://github.com/x/a.jar", Sha1, "mods/a.jar", ""},
      {"no allowed URL",
       R"({"path":"mods/a.jar","hashes":{"sha1":")" + sha1 +
           R"("},"downloads":["http://cdn.modrinth.com/a"]})",
       "", Sha512, "", "Archivo del modpack sin URL HTTPS permitida: mods/a.jar"},
      {"no digest", R"({"path":"mods/a.jar","hashes":{},"downloads":["https://cdn.modrinth.com/a"]})", "",
       Sha512, "", "Archivo del modpack sin hash verificable: mods/a.jar"},
      {"unsafe path", R"({"path":"../a.jar","hashes":{},"downloads":[]})", "", Sha512, "",
       "Segmento de ruta no permitido: ../a.jar"},
      {"launcher record", R"({"path":"instance.json","hashes":{},"downloads":[]})", "", Sha512, "",
       "Ruta relativa insegura rechazada: instance.json"},
      {"launcher icon, other case", R"({"path":"Icon.PNG","hashes":{},"downloads":[]})", "", Sha512, "",
       "Ruta relativa insegura rechazada: Icon.PNG"},
      {"the run lock", R"({"path":".game.lock","hashes":{},"downloads":[]})", "", Sha512, "",
       "Ruta relativa insegura rechazada: .game.lock"},
      {"below a launcher file", R"({"path":"instance.json/x","hashes":{},"downloads":[]})", "", Sha512, "",
       "Ruta relativa insegura rechazada: instance.json/x"},
      {"a record of the same name lower down",
       R"({"path":"config/instance.json","hashes":{"sha1":")" + sha1 +
           R"("},"downloads":["https://cdn.modrinth.com/c"]})",
       "https://cdn.modrinth.com/c", Sha1, "config/instance.json", ""},
  };
  // The addresses are ranked, not taken in order: the Modrinth CDN wins over an earlier GitHub
  // address, and GitHub is used only when no CDN address is allowed. Plain HTTP never qualifies,
  // even on the CDN. SHA-512 is preferred to SHA-1 when both are given. The path is judged first:
  // the records with refused paths have neither hashes nor downloads, yet their error speaks of
  // the path. Launcher file names are refused at the top level in any case, but allowed inside
  // config.
  for (const auto& c : cases) {
    auto job = prepare_mrpack_file(file(c.json));
    if (!c.error.empty()) {
      ASSERT_FALSE(job.ok()) << c.what;
      EXPECT_EQ(job.error(), c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(job.ok()) << c.what << ": " << job.error();
    EXPECT_EQ(job->url, c.url) << c.what;
    EXPECT_EQ(job->algorithm, c.algorithm) << c.what;
    EXPECT_EQ(job->relative_path, c.path) << c.what;
  }
}

TEST(MrpackIndex, RealIndexReadsAndPlans) {
  const auto dir = test::real_fixtures_dir();
  // The fixtures lie outside this tree and may be missing; that skips the test instead of failing
  // it.
  if (dir.empty()) GTEST_SKIP() << "../shared/fixtures/real is absent";
  std::ifstream in(dir / "modrinth" / "mrpack" / "128mbpack-0.0.1a.modrinth.index.json", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  auto index = parse_mrpack_index(text);
  ASSERT_TRUE(index.ok()) << index.error();
  EXPECT_EQ(index->files.size(), 8u);
  auto plan = plan_mrpack(*index);
  ASSERT_TRUE(plan.ok()) << plan.error();
  EXPECT_EQ(plan->game_version, "1.20.2");
  EXPECT_EQ(plan->loader, instances::Loader::Fabric);
  EXPECT_EQ(plan->loader_version, "0.14.24");
  for (const auto& f : index->files) {
    // Files that are not for the client are never downloaded, so whether they could be prepared
    // does not matter.
    if (!is_client_file(f)) continue;
    auto job = prepare_mrpack_file(f);
    EXPECT_TRUE(job.ok()) << f.path << ": " << job.error();
  }
}

// ---- the archive ----------------------------------------------------------------------------

std::string pack(std::vector<ZipItem> items, bool with_index = true) {
  // The index goes in front, so it counts as one more entry in every limit checked below. Pass
  // false to leave it out or to supply a different one.
  if (with_index) items.insert(items.begin(), ZipItem::stored("modrinth.index.json", index_json()));
  return test::build_zip(items);
}

TEST(MrpackArchive, EntriesAreSortedIntoIndexOverridesAndDropped) {
  auto read = read_mrpack_archive(pack({
      ZipItem::stored("overrides/", ""),
      ZipItem::stored("overrides\\config\\a.txt", "a"),
      ZipItem::stored("client-overrides/options.txt", "cliente"),
      ZipItem::stored("server-overrides/server.properties", "servidor"),
      ZipItem::stored("docs/modrinth.index.json", "not json"),
      ZipItem::stored("__MACOSX/overrides/._a.txt", "mac"),
      ZipItem::stored("overrides/a/b/.DS_Store", "ds"),
      ZipItem::stored(".DS_Store", "ds"),
      ZipItem::stored("overrides/x.DS_Store", "kept"),
      ZipItem::stored("overrides/options.txt", "después"),
  }));
  // Backslashes are read as slashes, and both override folders end up in one list with their
  // prefix removed. Folder entries, server overrides, files outside the known folders and system
  // leftovers are dropped. The nested modrinth.index.json holds no JSON, so reading it as the
  // index would have failed.
  ASSERT_TRUE(read.ok()) << read.error();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& o : read->overrides) got.emplace_back(o.path, o.data);
  // Two entries for options.txt are both kept, in the order of the archive; the reader does not
  // merge or choose. x.DS_Store stays because only the exact name .DS_Store is dropped.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"config/a.txt", "a"},
                                                                   {"options.txt", "cliente"},
                                                                   {"x.DS_Store", "kept"},
                                                                   {"options.txt", "después"}}));
  EXPECT_EQ(read->index.name, "Pack");
}

// Where an entry carries a Unicode name beside its stored one, it still gets one decision: the
// stored name says whether it is a folder; the Unicode name is the one every other choice uses, so
// a file named like a folder is refused, and the index is never an override as well.
TEST(MrpackArchive, EachEntryIsOneThingWhateverItsUnicodeNameSays) {
  using test::with_unicode_path;
  struct Case {
    std::string what;
    ZipItem entry;
    std::string outcome;  // "!" + the refusal, else the overrides read, as "path=bytes;"
  } cases[] = {
      {"a folder whose Unicode name is a file", with_unicode_path("overrides/d/", "overrides/f.txt", ""), ""},
      {"a file whose Unicode name is a folder", with_unicode_path("overrides/a.txt", "overrides/d/", "a"),
       "!Segmento de ruta no permitido: overrides/d/"},
      {"a file whose Unicode name is the override folder",
       with_unicode_path("overrides/a.txt", "client-overrides/", "a"),
       "!Segmento de ruta no permitido: client-overrides/"},
      {"a file whose Unicode name is an override",
       with_unicode_path("overrides/a.txt", "overrides/b.txt", "a"), "b.txt=a;"},
  };
  for (const auto& c : cases) {
    auto read = read_mrpack_archive(pack({c.entry}));
    std::string outcome;
    if (!read) outcome = "!" + read.error();
    // On a refusal the loop runs over an empty list, since a failed result has no overrides to
    // look at.
    for (const auto& o : read ? read->overrides : std::vector<OverrideFile>{})
      outcome += o.path + "=" + o.data + ";";
    EXPECT_EQ(outcome, c.outcome) << c.what;
  }

  // The index stored under its name but called an override by its Unicode name is that override
  // only: the pack has no index.
  EXPECT_EQ(read_mrpack_archive(test::build_zip({with_unicode_path(
                                    "modrinth.index.json", "overrides/mods/from-index.jar", index_json())}))
                .error(),
            "El paquete .mrpack no contiene modrinth.index.json.");
}

TEST(MrpackArchive, Refusals) {
  std::vector<ZipItem> many;
  // Folder entries carry no data, so only their number can trigger the refusal, and they count
  // although none of them is used.
  for (int i = 0; i < 24'999; ++i) many.push_back(ZipItem::stored("d" + std::to_string(i) + "/", ""));
  EXPECT_TRUE(read_mrpack_archive(pack(many)).ok());  // 25,000 with the index
  many.push_back(ZipItem::stored("one-more/", ""));
  EXPECT_EQ(read_mrpack_archive(pack(many)).error(), "El .mrpack excede el límite máximo de entradas.");

  auto bad_crc = ZipItem::stored("overrides/a.txt", "contenido");
  // Flipping one bit of the checksum leaves the data readable but no longer matching.
  bad_crc.crc ^= 1;
  auto too_big = ZipItem::stored("overrides/big.bin", "x");
  // One byte more than 512 MiB (536,870,912), and the index below is one byte over 16 MiB
  // (16,777,216). Only the declared size is changed and the data stays tiny, so the tests need no
  // large buffers.
  too_big.size = 536'870'913;
  auto big_index = ZipItem::stored("modrinth.index.json", index_json());
  big_index.size = 16'777'217;
  struct Case {
    std::string what, bytes, error;
  } cases[] = {
      {"not a zip", "PK nada", "Archivo .mrpack inválido: "},
      {"backslash parent", pack({ZipItem::stored("..\\evil.txt", "e")}),
       "Segmento de ruta no permitido: ../evil.txt"},
      {"index only in a folder", pack({ZipItem::stored("sub/modrinth.index.json", index_json())}, false),
       "El paquete .mrpack no contiene modrinth.index.json."},
      {"broken index", pack({ZipItem::stored("modrinth.index.json", "{")}, false),
       "modrinth.index.json inválido: "},
      {"wrong CRC", pack({bad_crc}), "Error descomprimiendo entrada del .mrpack: "},
      {"index over 16 MiB", pack({big_index}, false), "modrinth.index.json supera el límite permitido."},
      {"entry over 512 MiB", pack({too_big}),
       "La entrada overrides/big.bin del .mrpack supera el límite de 512 MB por archivo."},
  };
  for (const auto& c : cases) {
    auto read = read_mrpack_archive(c.bytes);
    ASSERT_FALSE(read.ok()) << c.what;
    // Only the start is compared, because some messages go on after the colon with details from
    // the library that failed.
    EXPECT_EQ(read.error().substr(0, c.error.size()), c.error) << c.what << ": " << read.error();
  }
}

// What the index's records would hold is bounded before they are read: an index of 600,000 empty
// texts (1.8 MB) would take hundreds of MiB as records.
TEST(MrpackArchive, IndexValuesAreCountedBeforeTheyAreRead) {
  // One text here and 599,999 in the loop, each of the latter three bytes long with its comma:
  // 1,799,999 bytes. That is well under the 16 MiB allowed for the index, so the refusal below
  // comes from the number of values, although it uses the same message.
  std::string downloads = R"("")";
  for (int i = 1; i < 600'000; ++i) downloads += R"(,"")";
  const std::string texts = index_json(R"({"minecraft":"1.20.1"})",
                                       R"([{"path":"a","hashes":{},"downloads":[)" + downloads + "]}]");
  EXPECT_EQ(read_mrpack_archive(pack({ZipItem::stored("modrinth.index.json", texts)}, false)).error(),
            "modrinth.index.json supera el límite permitido.");

  // index_json() holds 8 values: the object, its 5 members and the 2 dependencies.
  MrpackReadLimits limits;
  // The limit is inclusive: 8 values pass a limit of 8 and fail a limit of 7.
  limits.max_index_values = 8;
  EXPECT_TRUE(read_mrpack_archive(pack({}), limits).ok());
  limits.max_index_values = 7;
  EXPECT_EQ(read_mrpack_archive(pack({}), limits).error(), "modrinth.index.json supera el límite permitido.");
}

TEST(MrpackArchive, TotalLimitCountsEveryEntryRead) {
  const std::string index = index_json();
  MrpackReadLimits limits;
  // Leaves room for the index and exactly 100 more bytes, so the index itself counts towards the
  // total.
  limits.max_total_bytes = index.size() + 100;
  const auto with = [&](std::size_t dropped, std::size_t skipped) {
    return pack({ZipItem::stored("server-overrides/a", std::string(dropped, 's')),
                 ZipItem::stored("__MACOSX/big", std::string(skipped, 'm'))});
  };
  // The 5,000 bytes under __MACOSX do not count, as they are skipped unread. The server override
  // counts even though it is dropped: 100 bytes fill the limit, and 101 exceed it by one.
  EXPECT_TRUE(read_mrpack_archive(with(100, 5000), limits).ok());
  EXPECT_EQ(read_mrpack_archive(with(101, 0), limits).error(),
            "El .mrpack supera el límite de extracción segura (1 GB).");
}

// Three highly compressible entries of 400 MiB: the real limit stops the third.
TEST(MrpackArchive, OneGibibyteOfZerosIsTheRealLimit) {
  // 419,430,400 bytes. Two entries make 838,860,800 and stay below 1 GiB (1,073,741,824); three
  // make 1,258,291,200. Each one alone is also below the 512 MiB limit per entry, so only the
  // total can refuse them.
  constexpr std::size_t kEntry = 400u << 20;
  std::string compressed;
  z_stream z{};
  // A negative window size makes zlib write raw deflate data without its own header and trailer,
  // which is the form a ZIP entry holds.
  ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string zeros(1 << 20, '\0');
  std::string out(1 << 16, '\0');
  // Runs 401 times: 400 rounds feed 1 MiB each, and the extra round, with no input, finishes the
  // stream. The zeros are never held in memory as a whole.
  for (std::size_t fed = 0; fed <= kEntry; fed += zeros.size()) {
    const bool last = fed == kEntry;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = last ? 0 : static_cast<uInt>(zeros.size());
    // A full output buffer means that deflate may have more to give, so it is called again until
    // some room is left over.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  auto item = [&](std::string name) {
    // 8 is the ZIP method number for deflate. The three items reuse the same compressed bytes, so
    // the costly compression happens once.
    ZipItem i{std::move(name), compressed, 8};
    i.size = kEntry;
    uLong crc = crc32_z(0, nullptr, 0);
    // A ZIP checksum covers the uncompressed bytes, so it is computed over the same 400 blocks of
    // zeros. It has to be right, or the entry would be refused for its checksum and not for the
    // total.
    for (std::size_t n = 0; n < kEntry; n += zeros.size())
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
    i.crc = static_cast<std::uint32_t>(crc);
    return i;
  };
  // The filler names are neither overrides nor the index, yet their bytes still count.
  EXPECT_EQ(read_mrpack_archive(pack({item("filler/a"), item("filler/b"), item("filler/c")})).error(),
            "El .mrpack supera el límite de extracción segura (1 GB).");
}

TEST(MrpackArchive, SevenZipDeflate64PackReads) {
  // zlib cannot write Deflate64, so the pack has to come from the real tool. Its absence fails the
  // test instead of skipping it.
  ASSERT_TRUE(test::have_seven_zip()) << "7zz is missing: run scripts/install-deps";
  test::TempDir dir;
  fs::create_directories(dir / "in" / "overrides" / "config");
  std::ofstream(dir / "in" / "modrinth.index.json") << index_json();
  std::string config;
  // Makes about 278,000 bytes, more than the 64 KiB window of Deflate64, and repeats every 97
  // lines so that the data is full of back references.
  for (int i = 0; i < 20'000; ++i) config += "clave" + std::to_string(i % 97) + "=valor\n";
  std::ofstream(dir / "in" / "overrides" / "config" / "a.toml") << config;
  auto read = read_mrpack_archive(test::seven_zip(dir / "in", "Deflate64", dir / "p.mrpack"));
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_EQ(read->overrides.size(), 1u);
  EXPECT_EQ(read->overrides[0].path, "config/a.toml");
  // Comparing the whole text catches a wrong copy distance or length anywhere in the decoded data.
  EXPECT_EQ(read->overrides[0].data, config);
}

}  // namespace
}  // namespace quarn::modrinth::mrpack_test
