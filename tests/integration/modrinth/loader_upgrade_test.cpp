// Switching an instance to a loader, or making a compatible one, before a mod goes in: through
// the real dispatcher, with a game installer double in the install state so that each step's
// record changes and events can be seen.
#include <gtest/gtest.h>

#include <map>

#include "content/content_state.h"
#include "install/install_state.h"
#include "instances/instance_state.h"
#include "instances/store.h"
#include "integration/modrinth/modrinth_mirror.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace loader_upgrade_test {

using namespace quarn;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using test::FixtureResponse;
namespace fs = std::filesystem;

namespace {

class LoaderUpgrade : public ::testing::Test {
 protected:
  LoaderUpgrade() {
    states.manage(std::make_shared<instances::InstanceState>());
    states.manage(std::make_shared<content::ContentState>());
    states.manage(std::make_shared<install::InstallState>(
        [this](framework::AppHandle&, install::NativesLocks&, const install::GameInstallRequest& r) {
          // Recorded before the error is considered, so a failing installation is listed too. The
          // double touches no files and no record: any change to the instance comes from the code
          // around it.
          installs.push_back(r);
          if (installer_error) return Result<std::string>(fail(*installer_error));
          return Result<std::string>("Instalada.");
        }));
    app.set_network_overrides(server.network_overrides());
    // One version for two game versions and for Fabric and Quilt. Forge and NeoForge have no
    // match, which the tests use to make the mod fail after the game has been installed.
    mirror.project("SODIUMXX", "mod");
    mirror.version("SODIUMXX", "VSODIUM1",
                   {"sodium.jar", "sodium bytes", {"1.20.1", "1.20.4"}, {"fabric", "quilt"}});
  }

  // Holds the value as ordered JSON, so that a dump keeps the order of the keys and the tests can
  // check it.
  struct Answer {
    bool ok;
    OrderedJson value;
  };
  Answer call(const std::string& command, Json args) {
    test::CommandAnswer answer = commands.call(app, command, std::move(args));
    return {answer.ok, std::move(answer.value)};
  }
  // An answer that is not a string is returned as its dump, so an unexpected success shows its
  // contents in the failed comparison.
  std::string error(const std::string& command, Json args) {
    Answer a = call(command, std::move(args));
    EXPECT_FALSE(a.ok) << a.value.dump();
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }

  std::string create(const std::string& loader, const std::string& version = "1.20.1") {
    Answer a =
        call("create_instance", {{"payload", {{"name", "Mía"}, {"version", version}, {"loader", loader}}}});
    EXPECT_TRUE(a.ok);
    return a.value.value("id", "");
  }
  // Reads the record from disk each time, not from an answer. The result is dereferenced
  // unchecked, so the instance must exist.
  instances::Instance stored(const std::string& id) {
    return *instances::load_instance(data.path() / "instances" / id);
  }
  // Names in the order the events were sent, which lets a test check the sequence of steps.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : app.events()) names.push_back(e.name);
    return names;
  }
  // An `instances` folder that was never created counts as no instances. The order of the result
  // is whatever the directory walk gives.
  std::vector<fs::path> instance_folders() {
    std::vector<fs::path> out;
    if (fs::exists(data.path() / "instances"))
      for (const auto& e : fs::directory_iterator(data.path() / "instances")) out.push_back(e.path());
    return out;
  }

  // Members are built in the order they are declared: the mirror needs the server, the recorder
  // needs the data folder's path, and `states` refers into `commands`.
  test::HttpsFixtureServer server;
  test::ModrinthMirror mirror{server};
  test::TempDir data;
  test::EventRecorder app{data.path()};
  test::CommandHarness commands{test::CommandHarness::States::Own};
  framework::StateRegistry& states = commands.states;
  std::vector<install::GameInstallRequest> installs;
  // Empty means the installer double succeeds; a text makes it fail with that text.
  std::optional<std::string> installer_error;
};

TEST_F(LoaderUpgrade, VanillaInstanceSwitchedInstalledThenTheMod) {
  const std::string id = create("Vanilla");
  Answer a = call(
      "install_mod_with_loader_upgrade",
      {{"instanceId", id}, {"projectId", "SODIUMXX"}, {"targetLoader", "Fabric"}, {"javaPath", "/opt/java"}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  EXPECT_EQ(a.value.dump(),
            R"({"message":"Contenido instalado y verificado (1 archivos nuevos).","filesInstalled":1})");

  // Fatal, because the checks below index the first request. The request carries the new loader,
  // so the switch was made before the game installation was asked for.
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].instance_id.text(), id);
  EXPECT_EQ(installs[0].version, "1.20.1");
  EXPECT_EQ(installs[0].loader, instances::Loader::Fabric);
  // The command names a loader but no version of it, and the choice is left to the installation.
  EXPECT_FALSE(installs[0].loader_version);
  EXPECT_EQ(installs[0].java_path, "/opt/java");

  const auto instance = stored(id);
  EXPECT_EQ(instance.loader, instances::Loader::Fabric);
  // The double only answers with a text, so this flag was set by the command's own handling of its
  // success.
  EXPECT_TRUE(instance.installed);
  EXPECT_TRUE(fs::exists(data.path() / "instances" / id / "mods/sodium.jar"));
  // The first change is the switch of the loader, then comes the installer's progress, and the
  // last change records the instance as installed. The failing case in `RefusalsAndFailures` ends
  // without that last event.
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"instances-changed", "install-progress", "instances-changed"}));
  EXPECT_EQ(app.events_named("install-progress").at(0).payload["status"], "installed");
  // The mod was picked for the switched loader.
  EXPECT_EQ(mirror.api_requests("/v2/project/SODIUMXX/version").at(0).query,
            "game_versions=%5B%221.20.1%22%5D&loaders=%5B%22fabric%22%5D");
}

TEST_F(LoaderUpgrade, SameLoaderIsSwitchedAndInstalledAgain) {
  const std::string id = create("Quilt");
  // Pins a loader version first, so that there is something for the switch to clear even though
  // the loader stays Quilt.
  ASSERT_TRUE(call("update_instance", {{"payload", {{"id", id}, {"loaderVersion", "0.26.0"}}}}).ok);
  Answer a =
      call("install_mod_with_loader_upgrade",
           {{"instanceId", id}, {"projectId", "SODIUMXX"}, {"targetLoader", "Quilt"}, {"javaPath", nullptr}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_FALSE(installs[0].loader_version);  // cleared by the switch: the installation chooses one
  EXPECT_EQ(installs[0].loader, instances::Loader::Quilt);
  // Cleared in the record as well, not just left out of the request.
  EXPECT_FALSE(stored(id).loader_version);
}

TEST_F(LoaderUpgrade, RefusalsAndFailures) {
  const std::string id = create("Vanilla");
  const instances::Instance before = stored(id);
  // Empties the recorder, so that the events checked below belong to the commands of this test's
  // cases and not to the setup.
  app.clear();
  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  // The first case has two faults, a Vanilla target and a bad id, and shows that the target is
  // judged first. The later cases leave `javaPath` out and still reach their own errors, so the
  // argument may be missing as well as null. The last one shows that loader names must match the
  // enum exactly: `fabric` is not `Fabric`.
  const std::vector<Case> cases = {
      {"Vanilla target, before the bad id",
       {{"instanceId", "nope"},
        {"projectId", "SODIUMXX"},
        {"targetLoader", "Vanilla"},
        {"javaPath", nullptr}},
       "Selecciona un cargador de mods válido (Fabric, Forge, NeoForge o Quilt)."},
      {"a bad instance id",
       {{"instanceId", "nope"}, {"projectId", "SODIUMXX"}, {"targetLoader", "Fabric"}},
       "ID de instancia inválido."},
      {"a slug",
       {{"instanceId", id}, {"projectId", "sodium"}, {"targetLoader", "Fabric"}},
       "ID de Modrinth inválido: sodium"},
      {"an instance that does not exist",
       {{"instanceId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"projectId", "SODIUMXX"},
        {"targetLoader", "Fabric"}},
       "No se pudo leer instance.json: el archivo o la carpeta no existe"},
      {"a loader the enum does not know",
       {{"instanceId", id}, {"projectId", "SODIUMXX"}, {"targetLoader", "fabric"}},
       "invalid args `targetLoader` for command `install_mod_with_loader_upgrade`: unknown variant `fabric`, "
       "expected "
       "one of `Vanilla`, `Fabric`, `Forge`, `NeoForge`, `Quilt`"},
  };
  for (const auto& c : cases) EXPECT_EQ(error("install_mod_with_loader_upgrade", c.args), c.error) << c.name;
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(installs.empty());
  // The whole record is compared, so a refusal may not alter any field that takes part in the
  // comparison, not just the loader.
  EXPECT_EQ(stored(id), before);

  // The game installation fails: the instance stays switched and not installed.
  installer_error = "Error de red: sin conexión";
  // Forge is a valid target for the switch, so the error comes from the installer double and is
  // passed on unchanged.
  EXPECT_EQ(
      error(
          "install_mod_with_loader_upgrade",
          {{"instanceId", id}, {"projectId", "SODIUMXX"}, {"targetLoader", "Forge"}, {"javaPath", nullptr}}),
      "Error de red: sin conexión");
  // The switch is not taken back when the game installation fails. The record names the new loader
  // with `installed` still false.
  EXPECT_EQ(stored(id).loader, instances::Loader::Forge);
  EXPECT_FALSE(stored(id).installed);
  EXPECT_EQ(event_names(), (std::vector<std::string>{"instances-changed", "install-progress"}));
  // The catalogue was not asked for the project: the mod's turn comes after the game is in place.
  EXPECT_EQ(mirror.api_requests("/v2/project/SODIUMXX").size(), 0u);

  // The mod has no version for the switched loader: the answer is the installation's own text.
  installer_error.reset();
  // Here the game installation succeeds and the mod is what fails, as its one version covers
  // Fabric and Quilt.
  EXPECT_EQ(error("install_mod_with_loader_upgrade", {{"instanceId", id},
                                                      {"projectId", "SODIUMXX"},
                                                      {"targetLoader", "NeoForge"},
                                                      {"javaPath", nullptr}}),
            "No existe una versión compatible para Minecraft 1.20.1 (neoforge).");
  // A failed mod does not undo the game installation that came before it.
  EXPECT_TRUE(stored(id).installed);
}

TEST_F(LoaderUpgrade, CompatibleInstance) {
  Answer a =
      call("create_compatible_instance_and_install_mod",
           {{"projectId", "SODIUMXX"}, {"mcVersion", "1.20.4"}, {"loader", "Quilt"}, {"javaPath", nullptr}});
  ASSERT_TRUE(a.ok) << a.value.dump();
  const OrderedJson& instance = a.value["instance"];
  // The request carries no name or icon. Both are derived from the loader and the game version:
  // `Quilt` with `1.20.4` gives "Quilt 1.20.4".
  EXPECT_EQ(instance["name"], "Quilt 1.20.4");
  EXPECT_EQ(instance["icon"], "block:bricks");
  EXPECT_EQ(instance["loader"], "Quilt");
  EXPECT_EQ(instance["installed"], true);
  EXPECT_EQ(a.value["filesInstalled"], 1);
  EXPECT_EQ(
      a.value["message"],
      "Instancia «Quilt 1.20.4» creada e instalada. Contenido instalado y verificado (1 archivos nuevos).");
  // `rfind` with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(a.value.dump().rfind(R"({"instance":{"id":)", 0), 0u);  // instance, filesInstalled, message
  EXPECT_LT(a.value.dump().find("\"filesInstalled\""), a.value.dump().find("\"message\""));
  const std::string id = instance["id"];
  EXPECT_TRUE(fs::exists(data.path() / "instances" / id / "mods/sodium.jar"));
  // The same three steps as for a switched instance, with the first change standing for the
  // creation.
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"instances-changed", "install-progress", "instances-changed"}));
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0].loader, instances::Loader::Quilt);
  EXPECT_EQ(installs[0].version, "1.20.4");

  // The icon of each loader.
  for (auto [loader, icon] : {std::pair{"Fabric", "block:crafting_table"},
                              std::pair{"Forge", "block:diamond"}, std::pair{"NeoForge", "block:obsidian"}}) {
    Answer made =
        call("create_compatible_instance_and_install_mod",
             {{"projectId", "SODIUMXX"}, {"mcVersion", "1.20.1"}, {"loader", loader}, {"javaPath", nullptr}});
    // Only the Fabric one finds a version of the mod; the others stay installed without it.
    if (std::string(loader) == "Fabric") {
      ASSERT_TRUE(made.ok) << made.value.dump();
    } else {
      // The message names the loader in lower case, although the command takes the enum's
      // spelling.
      EXPECT_EQ(made.value, "No existe una versión compatible para Minecraft 1.20.1 (" +
                                std::string(loader == std::string("Forge") ? "forge" : "neoforge") + ").");
    }
  }
  // Keyed by name, which works because the four instances differ in loader or game version and so
  // in name.
  std::map<std::string, std::string> icons;
  for (const auto& folder : instance_folders()) {
    auto record = instances::load_instance(folder);
    // Fatal, since the record is dereferenced right after.
    ASSERT_TRUE(record.ok());
    icons[record->name] = record->icon;
    // Holds for the Forge and NeoForge instances as well: they are kept, with the game installed,
    // although their command answered with an error.
    EXPECT_TRUE(record->installed) << record->name;
  }
  // Comparing the whole map also shows that no further instance was made.
  EXPECT_EQ(icons, (std::map<std::string, std::string>{{"Quilt 1.20.4", "block:bricks"},
                                                       {"Fabric 1.20.1", "block:crafting_table"},
                                                       {"Forge 1.20.1", "block:diamond"},
                                                       {"NeoForge 1.20.1", "block:obsidian"}}));
}

TEST_F(LoaderUpgrade, CompatibleInstanceRefusalsCreateNothing) {
  struct Case {
    Json args;
    std::string error;
  };
  // The first case is wrong in all three arguments and shows that the loader is judged before the
  // others. The next two have one fault each, in the project id and in the game version.
  const std::vector<Case> cases = {
      {{{"projectId", "bad"}, {"mcVersion", "1 2"}, {"loader", "Vanilla"}, {"javaPath", nullptr}},
       "Los mods requieren Fabric, Forge, NeoForge o Quilt."},
      {{{"projectId", "sodium-extra"}, {"mcVersion", "1.20.1"}, {"loader", "Fabric"}},
       "ID de Modrinth inválido: sodium-extra"},
      {{{"projectId", "SODIUMXX"}, {"mcVersion", "1.20 1"}, {"loader", "Fabric"}},
       "Versión de Minecraft inválida."},
  };
  for (const auto& c : cases) EXPECT_EQ(error("create_compatible_instance_and_install_mod", c.args), c.error);
  // Everything is checked before the instance is made, so a refusal leaves no folder to clean up,
  // sends no event and makes no request.
  EXPECT_TRUE(instance_folders().empty());
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace

}  // namespace loader_upgrade_test
