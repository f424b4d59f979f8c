// Modrinth modpacks through the real dispatcher: the pack's files from the loopback CDN, the game
// from the loopback game mirror through the real installation run, every event recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "content/content_state.h"
#include "integration/install/synthetic_version.h"
#include "integration/modrinth/content_fixture.h"
#include "integration/modrinth/modpack_pack.h"

namespace modpack_test {

using namespace quarn;
using Json = nlohmann::json;
using test::FixtureResponse;
namespace fs = std::filesystem;

namespace {

// Fixture for importing a whole modpack. A test fills a `PackBuilder`, whose files are served by
// the shared loopback server, then hands the archive to a command either as a local path or
// through the catalogue. What comes back is checked in three places: the answer, the instance
// folder below the data folder, and the recorded progress events. The pack's game version is the
// synthetic one, so an accepted pack goes on to a full game installation.
class Modpacks : public test::ContentCommands {
 protected:
  // `version` is built from `game`, so `game` has to stay declared before it: members are
  // initialised in declaration order, whatever this list says.
  Modpacks() : version(game) {}

  // Writes into `files`, apart from the data folder, so the archive itself can't be mistaken for
  // something the import left behind. The stream is a temporary that closes at the end of its
  // statement, so the bytes are on disk before the path is returned.
  fs::path write_pack(const std::string& file_name, const std::string& bytes) {
    const fs::path path = files.path() / file_name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Works for successful answers only; a failed import answers with text and no id, and those
  // tests look the folder up on disk instead.
  fs::path instance_folder(const nlohmann::ordered_json& answer) {
    return data.path() / "instances" / answer["instance"]["id"].get<std::string>();
  }
  std::vector<test::RecordedEvent> progress() { return app.events_named("install-progress"); }
  // Tells whether the instance is still marked as being installed. The set is shared with the
  // commands, hence the lock around the lookup.
  bool busy(const std::string& id) {
    auto& state = states.get<content::ContentState>();
    std::lock_guard lock(state.lock);
    return state.installing_instances.count(id) > 0;
  }

  // The default pack depends on the game version alone, with no loader, and has no name in its
  // index. Tests that need another version or several packs build their own on the same server.
  test::PackBuilder pack{server, {{"minecraft", test::kVersion}}};
  test::Mirror game{server};
  test::SyntheticVersion version;
  test::TempDir files;
};

TEST_F(Modpacks, TwentyFiveFilesOverridesMarkerAndEvents) {
  for (int i = 0; i < 25; ++i) pack.file("mods/m" + std::to_string(i) + ".jar", "mod " + std::to_string(i));
  pack.file("mods/replaced.jar", "downloaded");
  // Listed in the index like the others, but marked unsupported on the client, so it must be
  // neither downloaded nor counted.
  pack.file("mods/server-only.jar", "s", {{"env", {{"client", "unsupported"}, {"server", "required"}}}});
  pack.entry("overrides/config/x.toml", "primero");
  // Same target as the entry before it, which shows which of the two override folders wins.
  pack.entry("client-overrides/config/x.toml", "segundo");
  pack.entry("overrides/mods/replaced.jar", "override");
  pack.entry("server-overrides/server.properties", "nada");

  auto answer =
      ok("import_local_mrpack",
         {{"mrpackPath", write_pack("Pack 1.2.mrpack", pack.bytes()).string()}, {"javaPath", nullptr}});
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  // 26 downloads (m0 to m24 and replaced.jar) plus 3 override entries make 29. An override counts
  // even when it lands on a path already written; the server-only file and the server override do
  // not count.
  EXPECT_EQ(answer["filesInstalled"], 29);
  EXPECT_EQ(answer["message"], std::string("Modpack «Pack 1.2» instalado (29 archivos + Vanilla ") +
                                   test::kVersion + "). Listo para jugar.");
  // The index carries no name, so the instance takes the archive's file name. Only the last
  // extension goes, and the dot in "1.2" stays.
  EXPECT_EQ(answer["instance"]["name"], "Pack 1.2");
  EXPECT_EQ(answer["instance"]["installed"], true);
  EXPECT_EQ(answer["instance"]["icon"], "block:grass");

  const fs::path folder = instance_folder(answer);
  // Client overrides are applied over the common ones, and the next check shows overrides applied
  // over downloads.
  EXPECT_EQ(test::slurp(folder / "config/x.toml"), "segundo");
  EXPECT_EQ(test::slurp(folder / "mods/replaced.jar"), "override");
  EXPECT_EQ(test::slurp(folder / "mods/m24.jar"), "mod 24");
  EXPECT_FALSE(fs::exists(folder / "mods/server-only.jar"));
  EXPECT_FALSE(fs::exists(folder / "server.properties"));
  // Compared byte for byte: two-space indentation, sorted keys and no final newline. Both ids are
  // null because a local archive has no catalogue project behind it.
  EXPECT_EQ(test::slurp(folder / "quarn-modpack.json"),
            std::string("{\n  \"dependencies\": {\n    \"minecraft\": \"") + test::kVersion +
                "\"\n  },\n  \"projectId\": null,\n  \"versionId\": null\n}");

  // 3, then one event per file (7 for 1 of 26 … 45), 47, the installation's own, "installed" last.
  const auto events = progress();
  // Index 0 is the preparation, 1 to 26 the files, 27 the overrides, and at least one more event
  // must close the run: 29 in all. It is an ASSERT because the fixed indexes below would otherwise
  // read past the end.
  ASSERT_GE(events.size(), 29u);
  EXPECT_EQ(events[0].payload["phase"], std::string("Preparando modpack (Vanilla ") + test::kVersion + ")");
  EXPECT_EQ(events[0].payload["percent"], 3);
  std::vector<int> percents;
  std::vector<std::string> phases;
  // Gathers the file events so they can be checked as a group, without expecting a given file at a
  // given position.
  for (std::size_t i = 1; i <= 26; ++i) {
    percents.push_back(events[i].payload["percent"]);
    phases.push_back(events[i].payload["phase"]);
  }
  std::sort(percents.begin(), percents.end());
  std::sort(phases.begin(), phases.end());
  EXPECT_EQ(percents.front(), 7);
  EXPECT_EQ(percents.back(), 45);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  // The total is 26 although the index lists 27 files, since the server-only one is left out
  // before counting. The last step may be reported just once.
  EXPECT_EQ(std::count(phases.begin(), phases.end(), "Descargando mods del modpack (26/26)"), 1);
  EXPECT_EQ(events[27].payload["phase"], "Aplicando configuraciones y overrides del modpack");
  EXPECT_EQ(events[27].payload["percent"], 47);
  EXPECT_EQ(events.back().payload["status"], "installed");
  EXPECT_EQ(events.back().payload["percent"], 100);
  // The mark must be gone once the command has answered.
  EXPECT_FALSE(busy(answer["instance"]["id"]));
}

TEST_F(Modpacks, NoFilesGoesFromThreeToFortySeven) {
  pack.name = "Sin archivos";
  const auto answer = ok("import_local_mrpack", {{"mrpackPath", write_pack("p.zip", pack.bytes()).string()}});
  // The file name wins over the name inside the index for a local import.
  EXPECT_EQ(answer["instance"]["name"], "p");
  const auto events = progress();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].payload["percent"], 3);
  // With nothing to download there are no file events, so 47 follows 3 directly.
  EXPECT_EQ(events[1].payload["percent"], 47);
  EXPECT_EQ(answer["filesInstalled"], 0);
}

// The game installation is part of the modpack's bar: it goes on from the overrides' 47 to the
// one final event instead of starting again at 2, and a failure in it ends the modpack with one
// "error" event, the modpack's.
TEST_F(Modpacks, TheGameInstallationContinuesTheModpacksBarAndEndsIt) {
  pack.file("mods/a.jar", "a");
  ok("import_local_mrpack", {{"mrpackPath", write_pack("g.mrpack", pack.bytes()).string()}});
  auto events = progress();
  // One file gives 3 at index 0, the download at 1 and 47 at 2, so the game installation's own
  // events start at index 3.
  ASSERT_EQ(events[2].payload["percent"], 47);
  ASSERT_GT(events.size(), 4u);
  EXPECT_EQ(events[3].payload["phase"], "Consultando manifiesto oficial de Mojang");
  EXPECT_EQ(events[3].payload["percent"], 48);
  // Stops before the last event, which is checked separately; 100 is reserved for it, so
  // everything in between stays within 48 to 99.
  for (std::size_t i = 3; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].payload["status"], "installing") << i;
    EXPECT_GE(events[i].payload["percent"].get<int>(), 48) << i;
    EXPECT_LE(events[i].payload["percent"].get<int>(), 99) << i;
  }
  EXPECT_EQ(events.back().payload["status"], "installed");
  EXPECT_EQ(events.back().payload["phase"], "Instalado");
  EXPECT_EQ(events.back().payload["percent"], 100);

  // Drops the first import's events. Its "installed" event would otherwise be counted among the
  // finals below.
  app.clear();
  // The pack itself is valid and has no files; it fails only when the game installation looks for
  // its version in the manifest.
  test::PackBuilder unknown{server, {{"minecraft", "9.9.9"}}};
  const std::string text =
      error("import_local_mrpack", {{"mrpackPath", write_pack("u.mrpack", unknown.bytes()).string()}});
  EXPECT_EQ(text, "La versión 9.9.9 no existe en el manifiesto oficial.");
  events = progress();
  std::size_t finals = 0;
  // Each comparison adds 0 or 1, so any status other than "installing" counts as an end. A second
  // error event from the game installation would make this 2.
  for (const auto& e : events) finals += e.payload["status"] != "installing";
  EXPECT_EQ(finals, 1u);
  EXPECT_EQ(events.back().payload["status"], "error");
  EXPECT_EQ(events.back().payload["phase"], "Error instalando modpack");
  EXPECT_EQ(events.back().payload["percent"], 0);
  EXPECT_EQ(events.back().payload["error"], text);
}

TEST_F(Modpacks, FailedDownloadLeavesAnUninstalledInstanceAndNoTemporaryFile) {
  for (int i = 0; i < 12; ++i)
    pack.file("mods/m" + std::to_string(i) + ".jar", std::string(200'000, static_cast<char>('a' + i)));
  // The CDN serves other bytes than the index's digest for one file, and nothing for another.
  server.add("/data/pack/mods/m3.jar", FixtureResponse::text("tampered"), "", test::kModrinthCdn);
  // Replaces only what the server answers; the index keeps the digests taken when the file was
  // added to the pack.
  server.add("/data/pack/mods/m9.jar", FixtureResponse::status_only(404), "", test::kModrinthCdn);

  const std::string text =
      error("import_local_mrpack", {{"mrpackPath", write_pack("f.mrpack", pack.bytes()).string()}});
  // Two downloads fail but one text is expected: that of m3, which comes before m9 in the index.
  EXPECT_EQ(text, "Verificación de integridad SHA-512 fallida.");

  ASSERT_EQ(app.events_named("instances-changed").size(), 1u);
  // The error answer has no id, so the folder is taken as the first entry; this relies on the
  // import having created the only instance.
  const auto folders = fs::directory_iterator(data.path() / "instances");
  const fs::path folder = fs::begin(folders)->path();
  const auto record = Json::parse(test::slurp(folder / "instance.json"));
  EXPECT_EQ(record["installed"], false);
  EXPECT_FALSE(busy(record["id"]));
  // The finished pack's quarn-modpack.json is not among the accepted names either, so a failed
  // import that wrote it would fail here.
  for (const auto& f : test::files_below(folder))
    EXPECT_TRUE(f.ends_with(".jar") || f == "instance.json" || f == "quarn-modpack.unfinished" ||
                f == "quarn-modpack.files.json")
        << f;  // no temporary file left
  // Bytes that don't match the digest must not appear under the final name.
  EXPECT_FALSE(fs::exists(folder / "mods/m3.jar"));
  EXPECT_TRUE(fs::exists(folder / "mods/m11.jar"));  // every download ran to its end

  // The error event is the last one: nothing reports after it.
  const auto events = progress();
  EXPECT_EQ(events.back().payload["status"], "error");
  EXPECT_EQ(events.back().payload["phase"], "Error instalando modpack");
  EXPECT_EQ(events.back().payload["error"], text);

  // Half a pack is not installed as a game: the instance says what happened to it.
  EXPECT_EQ(error("install_minecraft_instance",
                  {{"instanceId", record["id"]}, {"mcVersion", test::kVersion}, {"loader", "Vanilla"}}),
            "La instalación del modpack de esta instancia no terminó y le faltan archivos. Elimina la "
            "instancia e instala el modpack de nuevo.");
  // The refused installation must leave the record as it was.
  EXPECT_EQ(Json::parse(test::slurp(folder / "instance.json"))["installed"], false);
}

// A fault thrown after the downloads, while the game is about to be installed, ends the run like
// any failure instead of leaving the page waiting.
TEST_F(Modpacks, AThrownFaultEndsTheRunWithItsErrorEvent) {
  pack.file("mods/a.jar", "a");
  // This phase is the 47 percent event, reported after the downloads and before the game
  // installation's first event.
  app.throw_once_after_phase("Aplicando configuraciones y overrides del modpack");
  const std::string text =
      error("import_local_mrpack", {{"mrpackPath", write_pack("t.mrpack", pack.bytes()).string()}});
  EXPECT_EQ(text, "Error interno durante la instalación: error de lectura o escritura del disco");

  // The path is copied because the iterator that owns the entry is a temporary, gone at the end of
  // this statement.
  const fs::path folder = fs::begin(fs::directory_iterator(data.path() / "instances"))->path();
  const auto record = Json::parse(test::slurp(folder / "instance.json"));
  EXPECT_EQ(record["installed"], false);
  EXPECT_FALSE(busy(record["id"]));
  const auto events = progress();
  EXPECT_EQ(events.back().payload["status"], "error");
  EXPECT_EQ(events.back().payload["phase"], "Error instalando modpack");
  EXPECT_EQ(events.back().payload["error"], text);
}

TEST_F(Modpacks, PackRefusalsCreateNoInstance) {
  test::PackBuilder unsafe{server, {{"minecraft", test::kVersion}}};
  // Aims at the launcher's own record of the instance, which a pack must not be able to supply.
  unsafe.entry("overrides/instance.json", R"({"javaPath":"/tmp/evil"})");
  // A folder in the place of the run lock would let a second launcher start the game again.
  test::PackBuilder lock_folder{server, {{"minecraft", test::kVersion}}};
  lock_folder.entry("overrides/.game.lock/keep", "");
  test::PackBuilder no_url{server, {{"minecraft", test::kVersion}}};
  // Added by hand because `file` always writes an HTTPS address; here the host is the usual one
  // and only the scheme is wrong.
  no_url.files.push_back({{"path", "mods/a.jar"},
                          {"hashes", {{"sha1", std::string(40, 'a')}}},
                          {"downloads", {"http://cdn.modrinth.com/a.jar"}}});
  // One path as a file and as a folder: between two overrides, between a file of the index and an
  // override, and as the file where every instance has its mods folder.
  test::PackBuilder file_and_folder{server, {{"minecraft", test::kVersion}}};
  file_and_folder.entry("overrides/config", "a file");
  file_and_folder.entry("client-overrides/config/a.toml", "a=1");
  test::PackBuilder download_and_folder{server, {{"minecraft", test::kVersion}}};
  download_and_folder.file("mods/a.jar", "a");
  download_and_folder.entry("overrides/mods/a.jar/x.txt", "x");
  test::PackBuilder mods_as_file{server, {{"minecraft", test::kVersion}}};
  mods_as_file.entry("overrides/mods", "not a folder");
  // A folder with the archive's extension, so the name alone can't make it pass.
  const fs::path folder = files.path() / "x.mrpack";
  fs::create_directories(folder);
  const fs::path sparse = files.path() / "big.mrpack";
  // One byte over the limit: 256 × 1024 × 1024 is 268,435,456. The empty file is created first
  // because resizing needs an existing one, and growing it avoids writing out the contents.
  fs::resize_file(write_pack("big.mrpack", ""), 268'435'457);

  const std::pair<fs::path, std::string> cases[] = {
      {write_pack("unsafe.mrpack", unsafe.bytes()), "Ruta relativa insegura rechazada: instance.json"},
      {write_pack("lock.mrpack", lock_folder.bytes()), "Ruta relativa insegura rechazada: .game.lock/keep"},
      {write_pack("no-url.mrpack", no_url.bytes()),
       "Archivo del modpack sin URL HTTPS permitida: mods/a.jar"},
      {write_pack("clash.mrpack", file_and_folder.bytes()),
       "El modpack usa «config» como archivo y como carpeta a la vez."},
      {write_pack("clash2.mrpack", download_and_folder.bytes()),
       "El modpack usa «mods/a.jar» como archivo y como carpeta a la vez."},
      {write_pack("clash3.mrpack", mods_as_file.bytes()),
       "El modpack usa «mods» como archivo y como carpeta a la vez."},
      {folder, "El archivo .mrpack no es válido o supera los 256 MB."},
      {sparse, "El archivo .mrpack no es válido o supera los 256 MB."},
      {files.path() / "missing.mrpack",
       "No se pudo leer el archivo .mrpack: el archivo o la carpeta no existe"},
  };
  for (const auto& [path, text] : cases)
    EXPECT_EQ(error("import_local_mrpack", {{"mrpackPath", path.string()}}), text);
  // A missing instances folder and an empty one both pass; the existence test comes first because
  // `is_empty` throws on a missing path.
  EXPECT_FALSE(fs::exists(data.path() / "instances") && !fs::is_empty(data.path() / "instances"));
  // Refusal has to come before the first progress event, so not even the 3 percent one is
  // recorded.
  EXPECT_TRUE(app.events().empty());
}

TEST_F(Modpacks, CatalogueModpackNamedAfterTheProjectWithItsIds) {
  pack.file("mods/a.jar", "a");
  mirror.project("PACKPACK", "modpack", {{"title", "Mi Pack"}});
  // Has to follow `project`, which resets the project's version list to empty.
  mirror.version("PACKPACK", "VPACK001", {"mi-pack-1.0.mrpack", pack.bytes(), {test::kVersion}, {"fabric"}});
  mirror.project("MODMODMO", "mod");

  EXPECT_EQ(error("install_modrinth_modpack", {{"projectId", "MODMODMO"}, {"versionId", nullptr}}),
            "El proyecto seleccionado no es un modpack (.mrpack).");
  // An empty version id is rejected as invalid, not treated like null; the message ends after the
  // colon because it quotes the empty id.
  EXPECT_EQ(error("install_modrinth_modpack", {{"projectId", "PACKPACK"}, {"versionId", ""}}),
            "ID de Modrinth inválido: ");
  // With a null version the command picks one from the project's list, here the single VPACK001,
  // as the marker confirms below.
  const auto answer = ok("install_modrinth_modpack", {{"projectId", "PACKPACK"}, {"versionId", nullptr}});
  // The project's title is used, not the archive's file name, unlike a local import.
  EXPECT_EQ(answer["instance"]["name"], "Mi Pack");
  EXPECT_EQ(answer["filesInstalled"], 1);
  const auto marker = Json::parse(test::slurp(instance_folder(answer) / "quarn-modpack.json"));
  EXPECT_EQ(marker["projectId"], "PACKPACK");
  EXPECT_EQ(marker["versionId"], "VPACK001");

  // A finished pack is an instance like any other: its game can be installed again.
  EXPECT_TRUE(
      ok("install_minecraft_instance",
         {{"instanceId", answer["instance"]["id"]}, {"mcVersion", test::kVersion}, {"loader", "Vanilla"}})
          .is_string());
}

}  // namespace

}  // namespace modpack_test
