// CurseForge modpacks through the real dispatcher and through quarn-invoke: the project, the pack
// file and its mods from the loopback CurseForge, the game from the loopback game mirror through
// the real installation run.
#include <gtest/gtest.h>

#include "content/content_state.h"
#include "content/install_guard.h"
#include "curseforge/api_key.h"
#include "integration/install/synthetic_version.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/invoke_tool.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace modpack_test {

using namespace quarn;
using Json = nlohmann::json;
using test::FixtureResponse;
namespace fs = std::filesystem;

namespace {

// Installs whole modpacks through the command dispatcher, and once through the quarn-invoke tool,
// with the CurseForge API, the CDN and the game files all served from one loopback server.
// mod_record makes the mod entries and their CDN files, publish builds the pack archive and its
// API answers, and call runs the command. The tests then read the answer, the progress events kept
// by app, the instance folder and the logged requests. Routes added later take the place of
// earlier ones for the same path, so a test that spoils an answer must do so after mod_record or
// publish has registered the good one.
constexpr std::uint64_t kProject = 900;
constexpr std::uint64_t kPackFile = 9001;
constexpr const char* kApi = "api.curseforge.com";
constexpr const char* kCdn = "edge.forgecdn.net";

class CurseForgeModpacks : public ::testing::Test {
 protected:
  CurseForgeModpacks() : key(curseforge::kApiKeyEnvironmentVariable, "mirror-key-0123456789") {
    // Runs after all members are built, and before a command is called, so that the commands reach
    // the loopback server from the start.
    app.set_network_overrides(server.network_overrides());
  }
  void SetUp() override {
    if (curseforge::read_stored_curseforge_key())
      GTEST_SKIP() << "a CurseForge key is stored in this keyring";
  }

  // A mod record, downloadable from the CDN with its SHA-1 unless restricted.
  Json mod_record(std::uint64_t id, bool restricted = false) {
    // The id decides everything: 20 becomes mod-20.zip of project 2, 11 becomes mod-11.jar of
    // project 1. The tests expect the zip names in resourcepacks and the jar names in mods.
    const std::string name = "mod-" + std::to_string(id) + (id % 10 == 0 ? ".zip" : ".jar");
    const std::string bytes = "bytes of " + name;
    // The doubled braces around the hash entry matter: nlohmann reads a list of name and value
    // pairs as an object, and the extra level makes hashes an array holding that one object.
    Json record = {{"id", id},
                   {"modId", id / 10},
                   {"fileName", name},
                   {"hashes", {{{"value", security::sha1_hex(bytes)}, {"algo", 1}}}}};
    if (restricted) {
      // A restricted record has a null address and no CDN route either, so a download tried all
      // the same would not find its bytes.
      record["downloadUrl"] = nullptr;
    } else {
      record["downloadUrl"] = std::string("https://") + kCdn + "/files/" + std::to_string(id) + "/" + name;
      server.add("/files/" + std::to_string(id) + "/" + name, FixtureResponse::text(bytes), "", kCdn);
    }
    return record;
  }

  // The project, its pack file with a manifest naming `ids`, the overrides, and a batch answer.
  void publish(const std::vector<std::uint64_t>& ids, const Json& answer,
               const std::string& manifest_extra = "",
               std::vector<test::ZipItem> overrides = {
                   test::ZipItem::stored("overrides/config/a.toml", "a=1"),
                   test::ZipItem::stored("overrides/mods/mod-11.jar", "override")}) {
    Json files = Json::array();
    // Ids are written as given, repeats included, so a test can name one file twice in the
    // manifest.
    for (const auto id : ids) files.push_back({{"projectID", id / 10}, {"fileID", id}});
    // Every pack also names an optional file, project 1 and file 1, that has no record. The batch
    // sizes and file counts in the tests hold only if the installer leaves it out.
    files.push_back({{"projectID", 1}, {"fileID", 1}, {"required", false}});
    // The empty modLoaders list is what makes these packs Vanilla. The name differs from that of
    // the project record below, so the final message shows which of the two was used.
    const std::string manifest = Json{
        {"minecraft", {{"version", test::kVersion}, {"modLoaders", Json::array()}}},
        {"name", "Del manifiesto"},
        {"files", files}}.dump();
    overrides.insert(overrides.begin(), test::ZipItem::stored("manifest.json", manifest + manifest_extra));
    const std::string zip = test::build_zip(overrides);
    server.add("/files/pack/pack.zip", FixtureResponse::text(zip), "", kCdn);
    // Kept for the test that writes its own pack record and needs the hash of the archive served
    // here.
    pack_sha1 = security::sha1_hex(zip);
    const Json pack_file = {{"id", kPackFile},
                            {"modId", kProject},
                            {"fileName", "pack.zip"},
                            {"downloadUrl", std::string("https://") + kCdn + "/files/pack/pack.zip"},
                            {"hashes", {{{"value", security::sha1_hex(zip)}, {"algo", 1}}}}};
    server.add("/v1/mods/" + std::to_string(kProject),
               FixtureResponse::json(Json{{"data", {{"id", kProject}, {"name", "Pack de CF"}}}}.dump()), "",
               kApi);
    server.add("/v1/mods/" + std::to_string(kProject) + "/files/" + std::to_string(kPackFile),
               FixtureResponse::json(Json{{"data", pack_file}}.dump()), "", kApi);
    // The answer is fixed, whatever ids a request names, so with several batches each one gets the
    // whole list back. The installer has to match records by id.
    server.add("/v1/mods/files", FixtureResponse::json(Json{{"data", answer}}.dump()), "POST", kApi);
  }

  struct Answer {
    bool ok;
    nlohmann::ordered_json value;
  };
  // On success value is the command's result object; on failure it is the error text itself, which
  // is why the tests compare it with a string.
  Answer call(Json args, const std::string& command = "install_curseforge_modpack") {
    test::CommandAnswer answer = commands.call(app, command, std::move(args));
    return {answer.ok, std::move(answer.value)};
  }
  fs::path only_instance() const {
    // Takes the first entry and so needs exactly one instance to be reliable: the order of entries
    // is unspecified, and an empty folder has no entry to read.
    return fs::begin(fs::directory_iterator(data.path() / "instances"))->path();
  }
  // The instance of the run whose last event was just recorded.
  fs::path last_instance() const {
    const auto events = app.events_named("install-progress");
    return data.path() / "instances" / events.back().payload["instanceId"].get<std::string>();
  }
  // The state a failed run must leave: its "error" event last, the instance in the library but
  // not installed, free for the next installation, and no temporary file in it.
  void expect_failed_run(const std::string& error) {
    const auto events = app.events_named("install-progress");
    // A failed assertion in a helper leaves only the helper, so the calling test goes on. It still
    // has to stand here, as back() and last_instance need at least one event.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().payload["status"], "error");
    EXPECT_EQ(events.back().payload["phase"], "Error instalando modpack CurseForge");
    EXPECT_EQ(events.back().payload["error"], error);
    const fs::path folder = last_instance();
    EXPECT_EQ(Json::parse(test::slurp(folder / "instance.json"))["installed"], false);
    auto& content = states.get<content::ContentState>();
    const instances::InstanceId id = *instances::InstanceId::check(folder.filename().string());
    // Taking the mark succeeds only if the failed run gave it back. It is returned at once, or the
    // caller's next command on this instance would be refused as busy.
    EXPECT_TRUE(content::begin_content_install(content, id, content::kCurseForgeInstallBusy).ok());
    content::end_content_install(content, id);
    for (const auto& f : test::files_below(folder)) EXPECT_FALSE(f.ends_with(".tmp")) << f;
  }

  // The order of these members is the order in which they are built: game takes server, version
  // takes game, app takes the path of data, and states refers into commands, so each must stay
  // below what it uses. Through states a test sees the same content state as the commands.
  std::string pack_sha1;
  test::ScopedEnv key;
  test::HttpsFixtureServer server;
  test::Mirror game{server};
  test::SyntheticVersion version{game};
  test::TempDir data;
  test::EventRecorder app{data.path()};
  test::CommandHarness commands;
  framework::StateRegistry& states = commands.states;
};

TEST_F(CurseForgeModpacks, HundredTwentyFilesInThreeBatchesWithRestrictedOnes) {
  std::vector<std::uint64_t> ids;
  Json answer = Json::array();
  // Ids 11 to 130 are 120 files, and 128, 129 and 130 are restricted, which leaves 117 to
  // download.
  for (std::uint64_t id = 11; id < 131; ++id) {
    ids.push_back(id);
    answer.push_back(mod_record(id, id >= 128));  // the last three are restricted
  }
  ids.push_back(12);  // named twice, fetched once
  publish(ids, answer);

  Answer a = call({{"projectId", kProject}, {"fileId", kPackFile}, {"javaPath", nullptr}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  // 117 downloads and the two default overrides make 119. mods/mod-11.jar comes from both sides
  // and is counted twice.
  EXPECT_EQ(a.value["filesInstalled"], 119);
  EXPECT_EQ(a.value["message"],
            std::string("Modpack CurseForge «Pack de CF» instalado (119 archivos + Vanilla ") +
                test::kVersion + "). (3 mods restringidos por su autor en CurseForge fueron omitidos).");
  EXPECT_EQ(a.value["instance"]["installed"], true);

  std::vector<std::size_t> batches;
  for (const auto& r : server.requests())
    if (r.method == "POST" && r.path == "/v1/mods/files")
      batches.push_back(Json::parse(r.body)["fileIds"].size());
  // 50 + 50 + 20 is 120, so the repeated 12 and the optional file were dropped before the ids were
  // split; either one would have made the last batch larger.
  EXPECT_EQ(batches, (std::vector<std::size_t>{50, 50, 20}));

  const fs::path folder = only_instance();
  EXPECT_EQ(test::slurp(folder / "mods/mod-12.jar"), "bytes of mod-12.jar");
  // Overrides are laid over the downloaded mods, so the pack's own copy wins where both give the
  // same path.
  EXPECT_EQ(test::slurp(folder / "mods/mod-11.jar"), "override");
  EXPECT_EQ(test::slurp(folder / "resourcepacks/mod-20.zip"), "bytes of mod-20.zip");
  EXPECT_EQ(test::slurp(folder / "config/a.toml"), "a=1");
  EXPECT_FALSE(fs::exists(folder / "mods/mod-128.jar"));

  const auto events = app.events_named("install-progress");
  EXPECT_EQ(events.front().payload["phase"],
            std::string("Resolviendo archivos de CurseForge (Vanilla ") + test::kVersion + ")");
  EXPECT_EQ(events.front().payload["percent"], 4);
  int highest = 0;
  // Event 0 is the resolving phase, 1 to 117 are one event for each download, and 118 starts the
  // overrides. Taking the highest percent avoids relying on the order of the download events.
  for (std::size_t i = 1; i <= 117; ++i) highest = std::max(highest, events[i].payload["percent"].get<int>());
  EXPECT_EQ(highest, 44);  // 117 of 120 done: restricted files count in the total
  EXPECT_EQ(events[118].payload["phase"], "Copiando overrides del modpack");
  EXPECT_EQ(events.back().payload["status"], "installed");
}

TEST_F(CurseForgeModpacks, BatchFailuresLeaveTheInstanceNotInstalled) {
  const std::vector<std::uint64_t> ids = {11, 12};
  // The manifest names 11 and 12 but this answer has only 11, which makes the second case an
  // otherwise good reply with a file left out.
  const Json partial = Json::array({mod_record(11)});
  struct Case {
    FixtureResponse batch;
    std::string error;
  } cases[] = {
      {FixtureResponse::status_only(403), "CurseForge devolvió HTTP 403 Forbidden."},
      {FixtureResponse::json(Json{{"data", partial}}.dump()),
       "CurseForge no devolvió el archivo 12 del modpack."},
  };
  for (auto& c : cases) {
    publish(ids, partial);
    // Has to follow publish, which registers a batch answer of its own on the same route.
    server.add("/v1/mods/files", c.batch, "POST", kApi);
    Answer a = call({{"projectId", kProject}, {"fileId", kPackFile}});
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.error);
    const auto events = app.events_named("install-progress");
    EXPECT_EQ(events.back().payload["status"], "error");
    EXPECT_EQ(events.back().payload["phase"], "Error instalando modpack CurseForge");
  }
  // Both failed runs left an instance behind, so the loop looks at each one. They stay in the
  // library and must not be marked as installed.
  for (const auto& e : fs::directory_iterator(data.path() / "instances"))
    EXPECT_EQ(Json::parse(test::slurp(e.path() / "instance.json"))["installed"], false);
}

TEST_F(CurseForgeModpacks, WithoutFileIdTheFirstDownloadableZipOfTheListIsTaken) {
  // Registers the project, the archive on the CDN and pack_sha1. The file list used when no file
  // id is given is not part of it and is added below.
  publish({11}, Json::array({mod_record(11)}));
  const std::string list_path = "/v1/mods/" + std::to_string(kProject) + "/files";
  // One entry is a zip without an address and the other has an address but is no zip, so neither
  // will do and the command has nothing to take.
  const Json restricted_zip = {
      {"id", 1}, {"modId", kProject}, {"fileName", "PACK.ZIP"}, {"downloadUrl", nullptr}};
  const Json jar = {
      {"id", 2}, {"modId", kProject}, {"fileName", "a.jar"}, {"downloadUrl", "https://edge.forgecdn.net/a"}};
  server.add(list_path, FixtureResponse::json(Json{{"data", {restricted_zip, jar}}}.dump()), "", kApi);
  Answer refused = call({{"projectId", kProject}});
  EXPECT_EQ(refused.value, "Este modpack de CurseForge no permite descarga directa de su archivo .zip.");
  // Accepts a missing instances folder as well as an empty one: the refusal comes before an
  // instance is made.
  EXPECT_FALSE(fs::exists(data.path() / "instances") && !fs::is_empty(data.path() / "instances"));

  // A pack file the catalogue lists without a SHA-1 is not even downloaded.
  Json pack_zip = {{"id", kPackFile},
                   {"modId", kProject},
                   {"fileName", "Pack.Zip"},
                   {"downloadUrl", std::string("https://") + kCdn + "/files/pack/pack.zip"},
                   {"hashes", {{{"value", "00112233445566778899aabbccddeeff"}, {"algo", 2}}}}};
  server.add(list_path, FixtureResponse::json(Json{{"data", {restricted_zip, jar, pack_zip}}}.dump()), "",
             kApi);
  // Drops the requests of the refused call, so the CDN check below concerns this call alone.
  server.clear_requests();
  EXPECT_EQ(
      call({{"projectId", kProject}}).value,
      "El archivo «Pack.Zip» de CurseForge no trae hash SHA-1; no se instala un archivo que no se puede "
      "verificar.");
  for (const auto& r : server.requests()) EXPECT_NE(r.host, kCdn) << r.target;
  EXPECT_FALSE(fs::exists(data.path() / "instances") && !fs::is_empty(data.path() / "instances"));
  // No progress event has been sent by either refusal, so for the page no installation has begun.
  EXPECT_TRUE(app.events().empty());

  // With the SHA-1 added the same entry is accepted. It is third in the list and its name ends in
  // "Zip", so the two entries before it are passed over and the ending is compared without regard
  // to case.
  pack_zip["hashes"].push_back({{"value", pack_sha1}, {"algo", 1}});
  server.add(list_path, FixtureResponse::json(Json{{"data", {restricted_zip, jar, pack_zip}}}.dump()), "",
             kApi);
  Answer a = call({{"projectId", kProject}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  // mod-11.jar and the two default overrides make three.
  EXPECT_EQ(a.value["filesInstalled"], 3);
  bool asked_fifteen = false;
  // The whole query is compared, so the list is asked for with a page size of 15 and no filter by
  // game version or loader.
  for (const auto& r : server.requests()) asked_fifteen |= r.path == list_path && r.query == "pageSize=15";
  EXPECT_TRUE(asked_fifteen);
}

TEST_F(CurseForgeModpacks, AFailingModLeavesAnUninstalledInstanceFreeAndClean) {
  std::vector<std::uint64_t> ids;
  // Twelve files, 11 to 22, so that the spoiled one sits in the middle with others before and
  // after it.
  for (std::uint64_t id = 11; id <= 22; ++id) ids.push_back(id);
  const struct {
    std::uint64_t spoiled;
    bool without_sha1;  // else the CDN has not got it
    std::string error;
  } cases[] = {
      {15, true,
       "El archivo «mod-15.jar» de CurseForge no trae hash SHA-1; no se instala un archivo que no se puede "
       "verificar."},
      {17, false, "CurseForge CDN devolvió HTTP 404 Not Found al descargar archivo."},
  };
  for (const auto& c : cases) {
    // Leaves only this round's events, so the checks on the last event cannot be met by the round
    // before.
    app.clear();
    Json answer = Json::array();
    for (const auto id : ids) answer.push_back(mod_record(id));
    // The records start at id 11, so an id less 11 is its index: 15 is at 4. This changes the
    // answer before publish registers it.
    if (c.without_sha1) answer[c.spoiled - 11]["hashes"] = Json::array();
    publish(ids, answer);
    // The CDN route is replaced after mod_record has added the good one for the same path; in the
    // other order the file would be served.
    if (!c.without_sha1)
      server.add("/files/" + std::to_string(c.spoiled) + "/mod-" + std::to_string(c.spoiled) + ".jar",
                 FixtureResponse::status_only(404), "", kCdn);

    Answer a = call({{"projectId", kProject}, {"fileId", kPackFile}});
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(a.value, c.error);
    expect_failed_run(c.error);
    EXPECT_FALSE(fs::exists(last_instance() / ("mods/mod-" + std::to_string(c.spoiled) + ".jar")));

    // Half a pack is not installed as a game: the instance says what happened to it.
    Answer install = call({{"instanceId", last_instance().filename().string()},
                           {"mcVersion", test::kVersion},
                           {"loader", "Vanilla"}},
                          "install_minecraft_instance");
    // expect_failed_run has just shown that the instance is not marked as busy, so this refusal
    // comes from what the failed run left on record and not from an installation under way.
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.value,
              "La instalación del modpack de esta instancia no terminó y le faltan archivos. Elimina la "
              "instancia e instala el modpack de nuevo.");
  }
}

// One path as a file and as a folder. Between two overrides it is known from the archive, before
// the instance exists; between a mod and an override, once the mods' records came, before any
// mod is downloaded.
TEST_F(CurseForgeModpacks, PathsUsedAsFileAndFolderAreRefusedBeforeAnythingIsWritten) {
  publish({11}, Json::array({mod_record(11)}), "",
          {test::ZipItem::stored("overrides/config", "a file"),
           test::ZipItem::stored("overrides/config/a.toml", "a")});
  Answer overrides = call({{"projectId", kProject}, {"fileId", kPackFile}});
  EXPECT_EQ(overrides.value, "El modpack usa «config» como archivo y como carpeta a la vez.");
  EXPECT_FALSE(fs::exists(data.path() / "instances") && !fs::is_empty(data.path() / "instances"));
  // The clash shows in the archive alone, so the run ends without an instance and without a
  // progress event, and expect_failed_run would not fit here.
  EXPECT_TRUE(app.events().empty());

  publish({11}, Json::array({mod_record(11)}), "",
          {test::ZipItem::stored("overrides/mods/mod-11.jar/x", "x")});
  // The pack itself must still be downloaded, so the log is cleared and then searched just for the
  // address of mod 11.
  server.clear_requests();
  Answer mod = call({{"projectId", kProject}, {"fileId", kPackFile}});
  EXPECT_EQ(mod.value, "El modpack usa «mods/mod-11.jar» como archivo y como carpeta a la vez.");
  // This clash needs the file name from the mod's record. By then the run has begun, so it must
  // end with an error event and leave an instance that is not installed.
  expect_failed_run(mod.value);
  for (const auto& r : server.requests())
    EXPECT_EQ(r.target.find("/files/11/"), std::string::npos) << r.target;
}

// A fault thrown after the downloads, while the game is about to be installed, ends the run like
// any failure instead of leaving the page waiting.
TEST_F(CurseForgeModpacks, AThrownFaultEndsTheRunWithItsErrorEvent) {
  publish({11}, Json::array({mod_record(11)}));
  // The recorder throws a single time, after the event of this phase. The error event that follows
  // can therefore still be recorded.
  app.throw_once_after_phase("Copiando overrides del modpack");
  Answer a = call({{"projectId", kProject}, {"fileId", kPackFile}});
  ASSERT_FALSE(a.ok);
  // The thrown fault reaches the caller as an ordinary refused answer with a general text about
  // the disk, and the same text must be in the error event.
  EXPECT_EQ(a.value, "Error interno durante la instalación: error de lectura o escritura del disco");
  expect_failed_run(a.value);
}

TEST_F(CurseForgeModpacks, AcceptanceThroughQuarnInvoke) {
  publish({11, 20}, Json::array({mod_record(11), mod_record(20)}));
  // The host list names the game's own download hosts beside the two of CurseForge, because the
  // tool goes on to install the game after the pack's files.
  const test::ToolRun run = test::run_quarn_invoke(
      test::invoke_args(data.path(), server,
                        {kApi, kCdn, "piston-meta.mojang.com", "piston-data.mojang.com",
                         "libraries.minecraft.net", "resources.download.minecraft.net", "maven.fabricmc.net"},
                        "install_curseforge_modpack",
                        Json{{"projectId", kProject}, {"fileId", kPackFile}, {"javaPath", nullptr}}.dump()));
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  // mod-11.jar, mod-20.zip and the two default overrides make four. No mod is restricted here, so
  // the message ends after the version, without the remark on omitted mods.
  EXPECT_EQ(Json::parse(run.answer())["message"],
            std::string("Modpack CurseForge «Pack de CF» instalado (4 archivos + Vanilla ") + test::kVersion +
                ").");
}

}  // namespace

}  // namespace modpack_test
