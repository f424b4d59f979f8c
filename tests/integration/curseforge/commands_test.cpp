// Search, inspection and the file list against the loopback mirror, and the two commands that
// give a mod an instance first, with a stand-in for the game installation.
#include <gtest/gtest.h>

#include <filesystem>

#include "curseforge/api_key.h"
#include "curseforge/browse.h"
#include "curseforge/install.h"
#include "instances/create.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "integration/curseforge/mirror.h"
#include "json/json.h"
#include "support/event_recorder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace commands_test {

using namespace quarn;
using namespace quarn::curseforge;
namespace fs = std::filesystem;
using test::FixtureResponse;

namespace {

// Runs the commands in this process against the mirror, with the key taken from the environment.
// The game installer is replaced by a function that records each request and reports success, so
// the tests can see what would have been installed.
class CurseForgeCommands : public ::testing::Test {
 protected:
  // The initialisers lean on earlier members: app_ needs the path of data_, mirror_ needs server_,
  // and the installer writes into installs_. Keep the declaration order when adding members.
  CurseForgeCommands()
      : app_(data_.path()),
        mirror_(server_),
        key_(kApiKeyEnvironmentVariable, "mirror-key-0123456789"),
        install_([this](framework::AppHandle&, install::NativesLocks&, const install::GameInstallRequest& r) {
          installs_.push_back(r);
          return Result<std::string>(std::string("instalado"));
        }) {
    // The overrides are held twice because some commands take them from the app and others through
    // a pointer argument.
    app_.set_network_overrides(server_.network_overrides());
    overrides_ = server_.network_overrides();
  }
  void SetUp() override {
    // A stored key takes precedence over the environment, so the requests would carry it instead
    // of the mirror's key. The test is skipped and the stored key left alone.
    if (read_stored_curseforge_key()) GTEST_SKIP() << "a CurseForge key is stored in this keyring";
  }
  std::size_t instances_changed() const { return app_.events_named("instances-changed").size(); }

  test::TempDir data_;
  test::HttpsFixtureServer server_;
  test::EventRecorder app_;
  test::CurseForgeMirror mirror_;
  test::ScopedEnv key_;
  framework::NetworkOverrides overrides_;
  std::vector<install::GameInstallRequest> installs_;
  install::InstallState install_;
  instances::InstanceState instances_;
  content::ContentState content_;
};

TEST_F(CurseForgeCommands, SearchAsksOnceWithTheKeyAndAnswersHits) {
  // The total of 25000 is far from the single project returned, which shows that total_hits is
  // read from the pagination and not counted from the hits.
  server_.add("/v1/mods/search", FixtureResponse::json(R"({"data":[{"id":7,"name":"Seven","classId":12}],
      "pagination":{"index":0,"pageSize":12,"resultCount":1,"totalCount":25000}})"));
  std::string text;
  for (int i = 0; i < 100; ++i) text += "ñ";  // 200 bytes: the longest text searched
  // The values are text, project type, version, loader, offset and limit. Here "resourcepack"
  // becomes classId=12 and offset 10000 becomes index=10000.
  auto result = search_curseforge({text, "resourcepack", "", "", 10000, std::nullopt}, &overrides_);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_hits, 25000u);
  ASSERT_EQ(result->hits.size(), 1u);
  EXPECT_EQ(result->hits[0].project_type, "resourcepack");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("x-api-key"), "mirror-key-0123456789");
  // Each "ñ" is the two bytes C3 B1 in UTF-8, sent as %C3%B1. Only the start of the query is
  // compared, since the text repeats a hundred times.
  EXPECT_TRUE(
      requests[0].query.starts_with("gameId=432&classId=12&sortField=2&sortOrder=desc&pageSize=12&index=10000"
                                    "&searchFilter=%C3%B1%C3%B1"))
      << requests[0].query;

  // A malformed file inside a project the search does not even use fails the whole answer.
  server_.add("/v1/mods/search", FixtureResponse::json(R"({"data":[{"id":7,"name":"Seven",
      "latestFiles":[{"id":1,"modId":7}]}],"pagination":{"totalCount":1}})"));
  // The same route now gives the new reply. Its file entry has an id and a modId but no fileName,
  // and the error names that field.
  auto bad = search_curseforge({"", "mod", "", "", 0, std::nullopt}, &overrides_);
  EXPECT_TRUE(bad.error().starts_with("JSON de CurseForge inválido: missing field `fileName`"))
      << bad.error();
}

// One project with two files is read twice, once for its details and once for its file list. Each
// read costs a single request.
TEST_F(CurseForgeCommands, InspectionAndFileListReadTheirPaths) {
  mirror_.add_project(42, "Forty-two", 6, {{"a.jar", "a"}, {"b.jar", "b"}});
  auto inspected = inspect_curseforge_project(42, &overrides_);
  ASSERT_TRUE(inspected.ok()) << inspected.error();
  EXPECT_EQ(inspected->title, "Forty-two");
  auto versions = list_curseforge_versions(42, &overrides_);
  ASSERT_TRUE(versions.ok()) << versions.error();
  ASSERT_EQ(versions->size(), 2u);
  // The mirror numbers the first file 4200, and the list gives the id as text.
  EXPECT_EQ((*versions)[0].id, "4200");
  EXPECT_EQ((*versions)[1].version_number, "b.jar");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/v1/mods/42");
  EXPECT_EQ(requests[1].target, "/v1/mods/42/files?pageSize=40");
  // Project 43 was never added to the mirror. The call comes after the requests were copied, so it
  // does not disturb the count above.
  EXPECT_EQ(inspect_curseforge_project(43, &overrides_).error(), "CurseForge devolvió HTTP 404 Not Found.");
}

// Vanilla is refused at once. With Quilt the command creates the instance, has the game installed
// and then adds the mod, and the answer joins the messages of these steps.
TEST_F(CurseForgeCommands, CompatibleInstanceIsCreatedInstalledAndFilled) {
  EXPECT_EQ(create_compatible_instance_and_install_cf_mod(app_, {instances_, install_, content_}, 1, "1.20.1",
                                                          instances::Loader::Vanilla, std::nullopt)
                .error(),
            "Los mods requieren Fabric, Forge, NeoForge o Quilt.");
  // Either no instances folder or an empty one will do; what matters is that the refusal left no
  // instance behind.
  EXPECT_FALSE(fs::exists(data_.path() / "instances") && !fs::is_empty(data_.path() / "instances"));

  mirror_.add_project(1, "Mod", 6, {{"mod.jar", "mod"}});
  auto result = create_compatible_instance_and_install_cf_mod(
      app_, {instances_, install_, content_}, 1, "1.20.1", instances::Loader::Quilt, "/opt/java/bin/java");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(
      result->message,
      "Instancia «Quilt 1.20.1» creada e instalada. Instalado desde CurseForge (1 archivos verificados).");
  EXPECT_EQ(result->files_installed, 1u);
  EXPECT_EQ(result->instance.name, "Quilt 1.20.1");
  EXPECT_EQ(result->instance.icon, "block:bricks");
  EXPECT_TRUE(result->instance.installed);
  // The Java path given to the command goes to the installer for this run, as checked below, but
  // is not kept in the instance.
  EXPECT_FALSE(result->instance.java_path);
  ASSERT_EQ(installs_.size(), 1u);
  EXPECT_EQ(installs_[0].loader, instances::Loader::Quilt);
  EXPECT_EQ(installs_[0].java_path, "/opt/java/bin/java");
  EXPECT_FALSE(installs_[0].loader_version);
  EXPECT_TRUE(fs::exists(data_.path() / "instances" / result->instance.id / "mods" / "mod.jar"));
  // The next test sees one event when the mod fails after the instance is made, so the second one
  // belongs to a mod that was installed.
  EXPECT_EQ(instances_changed(), 2u);
  // The mark that an instance is being installed into has to be gone afterwards.
  EXPECT_TRUE(content_.installing_instances.empty());
}

// The project exists but offers no file. The command fails at its last step, and the instance it
// made before that is kept, installed and usable without the mod.
TEST_F(CurseForgeCommands, CompatibleInstanceStaysWhenTheModHasNoFile) {
  mirror_.add_project(1, "Mod", 6, {});
  auto result = create_compatible_instance_and_install_cf_mod(
      app_, {instances_, install_, content_}, 1, "1.20.1", instances::Loader::Fabric, std::nullopt);
  EXPECT_EQ(result.error(), "No existe una versión en CurseForge compatible con Minecraft 1.20.1 (Fabric).");
  EXPECT_EQ(instances_changed(), 1u);
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(data_.path() / "instances")) folders.push_back(e.path());
  // The failed result carries only an error, so the instance is looked up on disk, where it must
  // be the single folder.
  ASSERT_EQ(folders.size(), 1u);
  auto kept = instances::load_instance(folders[0]);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_TRUE(kept->installed);
  EXPECT_EQ(kept->icon, "block:crafting_table");
}

// Changes the loader of an existing instance, has the game installed again for it and then
// installs the mod with its library.
TEST_F(CurseForgeCommands, LoaderUpgradeReinstallsThenInstallsTheMod) {
  // The id is malformed as well, but the answer is about the loader: that is judged before the
  // instance is looked up.
  EXPECT_EQ(install_cf_mod_with_loader_upgrade(app_, {instances_, install_, content_}, "not-an-id", 1,
                                               instances::Loader::Vanilla, std::nullopt)
                .error(),
            "Selecciona un cargador de mods compatible.");

  instances::CreateInstancePayload payload;
  payload.name = "Vanilla";
  payload.version = "1.20.1";
  auto created = instances::create_instance_on_disk(app_, instances_, payload);
  ASSERT_TRUE(created.ok()) << created.error();
  // The mod depends on project 2, which accounts for the two files in the message below.
  mirror_.add_project(1, "Mod", 6, {{"mod.jar", "mod", {{2, 3}}}});
  mirror_.add_project(2, "Library", 6, {{"lib.jar", "lib"}});

  auto result = install_cf_mod_with_loader_upgrade(app_, {instances_, install_, content_}, created->id, 1,
                                                   instances::Loader::Fabric, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->message, "Instalado desde CurseForge (2 archivos verificados).");
  EXPECT_EQ(instances_changed(), 2u);
  ASSERT_EQ(installs_.size(), 1u);
  EXPECT_EQ(installs_[0].loader, instances::Loader::Fabric);
  auto folder = instances::instance_dir(app_, *instances::InstanceId::check(created->id));
  auto record = instances::load_instance(*folder);
  // Read back from disk, so the new loader is known to be saved and not only passed to the
  // installer.
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(record->loader, instances::Loader::Fabric);
  EXPECT_TRUE(record->installed);
  // The file lists of both the mod and its library must be asked for with the instance's game
  // version and the new loader; Fabric is modLoaderType=4.
  for (const auto& r : server_.requests()) {
    if (r.path.ends_with("/files")) {
      EXPECT_EQ(r.query, "gameVersion=1.20.1&pageSize=10&modLoaderType=4");
    }
  }
}

}  // namespace

}  // namespace commands_test
