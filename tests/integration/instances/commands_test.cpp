// The instance commands as the front end calls them: through the dispatcher, with JSON
// arguments, on a data directory of their own.
#include <gtest/gtest.h>

#include "helpers.h"
#include "install/install_state.h"
#include "instances/store.h"
#include "launch/launcher_state.h"
#include "launch/running_games.h"
#include "security/digest.h"
#include "support/command_harness.h"

namespace commands_test {

using namespace quarn;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Gives each test an empty data directory and its own dispatcher and states. The tests reach the
// commands through `ok` and `error`, which also check which way the answer went. The order of the
// members matters: `app` takes its path from `data`, and `states` refers into `commands`.
class InstanceCommands : public ::testing::Test {
 protected:
  // `value` holds the result when `ok` is true and the error otherwise.
  struct Answer {
    bool ok;
    Json value;
  };

  Answer call(const std::string& command, Json args) {
    test::CommandAnswer answer = commands.call(app, command, std::move(args));
    return {answer.ok, Json(answer.value)};
  }

  // A failed command is reported but does not stop the test; the caller then gets the error as the
  // value.
  Json ok(const std::string& command, Json args) {
    Answer a = call(command, std::move(args));
    EXPECT_TRUE(a.ok) << command << ": " << a.value.dump();
    return a.value;
  }

  // An error that is not a string comes back as its JSON text, so a comparison with the expected
  // message fails readably instead of throwing.
  std::string error(const std::string& command, Json args) {
    Answer a = call(command, std::move(args));
    EXPECT_FALSE(a.ok) << command;
    return a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
  }

  // The fixture does not create this folder, which lets a test check that a refused command left
  // the disk alone.
  fs::path root() const { return data.path() / "instances"; }

  test::TempDir data;
  test::EventRecorder app{data.path()};
  test::CommandHarness commands;
  framework::StateRegistry& states = commands.states;
};

TEST_F(InstanceCommands, CreateListAndGet) {
  // The empty name is replaced by loader and version, and the blanks around the version are
  // dropped first: "" with " 1.20.1 " and Fabric gives "Fabric 1.20.1".
  Json created =
      ok("create_instance", {{"payload", {{"name", ""}, {"version", " 1.20.1 "}, {"loader", "Fabric"}}}});
  ASSERT_TRUE(created.is_object());
  const std::string id = created["id"];
  EXPECT_EQ(created["name"], "Fabric 1.20.1");
  EXPECT_EQ(created["version"], "1.20.1");
  EXPECT_EQ(created["installed"], false);
  // A member added to the instance changes this count and the file text below.
  EXPECT_EQ(created.size(), 13u);

  const fs::path folder = root() / id;
  for (const char* sub : {"mods", "resourcepacks", "shaderpacks", "datapacks", "saves"})
    EXPECT_TRUE(fs::is_directory(folder / sub)) << sub;
  // The file is compared as text, which fixes the order of the members, the indentation, the
  // written-out nulls and the missing final line end. Only the id and the creation time vary, so
  // they are taken from the answer.
  const std::string expected_file =
      "{\n  \"id\": \"" + id +
      "\",\n  \"name\": \"Fabric 1.20.1\",\n  \"icon\": \"block:oak_planks\",\n"
      "  \"iconDataUrl\": null,\n  \"version\": \"1.20.1\",\n  \"loader\": \"Fabric\",\n"
      "  \"loaderVersion\": null,\n  \"createdAt\": " +
      created["createdAt"].dump() +
      ",\n  \"lastPlayed\": null,\n  \"memoryMb\": null,\n  \"javaPath\": null,\n"
      "  \"jvmArgs\": null,\n  \"installed\": false\n}";
  EXPECT_EQ(test::read_text(folder / "instance.json"), expected_file);

  EXPECT_EQ(ok("list_instances", Json::object()), Json::array({created}));
  EXPECT_EQ(ok("get_instance", {{"id", id}}), created);
  EXPECT_TRUE(app.events().empty());  // creating announces nothing
}

TEST_F(InstanceCommands, ArgumentsAreReadStrictly) {
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // Each message names the argument first and the reason after it. Loader names are
  // case-sensitive, 4096.0 is refused although it is a whole number, and a boolean inside the
  // payload does not accept null.
  const std::vector<Case> cases = {
      {"create_instance",
       {{"payload", {{"name", "x"}, {"loader", "Fabric"}}}},
       "invalid args `payload` for command `create_instance`: missing field `version`"},
      {"create_instance",
       {{"payload", {{"name", "x"}, {"version", "1"}, {"loader", "fabric"}}}},
       "invalid args `payload` for command `create_instance`: unknown variant `fabric`, expected one of "
       "`Vanilla`, "
       "`Fabric`, `Forge`, `NeoForge`, `Quilt`"},
      {"create_instance",
       {{"payload", {{"name", "x"}, {"version", "1"}, {"loader", "Vanilla"}, {"memoryMb", 4096.0}}}},
       "invalid args `payload` for command `create_instance`: invalid type: floating point `4096.0`, "
       "expected u32"},
      {"create_instance", Json::object(),
       "invalid args `payload` for command `create_instance`: command create_instance missing required key "
       "payload"},
      {"update_instance",
       {{"payload", {{"id", "x"}, {"clearJavaPath", nullptr}}}},
       "invalid args `payload` for command `update_instance`: invalid type: null, expected a boolean"},
      {"get_instance",
       {{"id", 5}},
       "invalid args `id` for command `get_instance`: invalid type: integer `5`, expected a string"},
      {"delete_instance",
       {{"id", "x"}, {"deleteFiles", "yes"}},
       "invalid args `deleteFiles` for command `delete_instance`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"install_minecraft_instance",
       {{"instanceId", "x"}, {"mcVersion", "1"}},
       "invalid args `loader` for command `install_minecraft_instance`: command install_minecraft_instance "
       "missing "
       "required key loader"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  // Arguments are refused before any command gets to the disk, so not even the root folder has
  // appeared.
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(InstanceCommands, UpdateDeleteAndOpen) {
  // The loader may also come as an object with the variant as its one key and null as value. The
  // unknown member `other` does not make the command fail.
  Json a = ok("create_instance", {{"payload",
                                   {{"name", "A"},
                                    {"version", "1.20.1"},
                                    {"loader", {{"Forge", nullptr}}},
                                    {"memoryMb", 2048},
                                    {"customIconPath", nullptr},
                                    {"other", [] {
                                       return Json::array({1, 2});
                                     }()}}}});
  const std::string id = a["id"];
  EXPECT_EQ(a["loader"], "Forge");
  // A payload with nothing but the id changes nothing: a member left out means that its value is
  // kept.
  Json same = ok("update_instance", {{"payload", {{"id", id}}}});
  EXPECT_EQ(same, a);
  // Clearing wins over a value sent in the same call, so the 4096 is dropped and the memory ends
  // as null. The JVM arguments lose the blanks around them.
  Json changed =
      ok("update_instance",
         {{"payload", {{"id", id}, {"clearMemoryMb", true}, {"memoryMb", 4096}, {"jvmArgs", " -Xss1M "}}}});
  EXPECT_TRUE(changed["memoryMb"].is_null());
  EXPECT_EQ(changed["jvmArgs"], "-Xss1M");

  Json b = ok("create_instance", {{"payload", {{"name", "B"}, {"version", "1.8.9"}, {"loader", "Vanilla"}}}});
  // Null for `deleteFiles` counts as not asked for: the instance leaves the list, but its folder
  // with the saves stays. The answer is the list of the instances that remain.
  Json remaining = ok("delete_instance", {{"id", id}, {"deleteFiles", nullptr}});
  EXPECT_EQ(remaining, Json::array({b}));
  EXPECT_TRUE(fs::is_directory(root() / id / "saves"));
  EXPECT_EQ(error("delete_instance", {{"id", "00000000-0000-0000-0000-000000000000"}, {"deleteFiles", true}}),
            "La instancia no existe en disco.");

  // No instance has this id. A well-formed id is enough for the command, which creates the folder
  // and opens it.
  const std::string fresh = "11111111-2222-4333-8444-555555555555";
  EXPECT_TRUE(ok("open_instance_folder", {{"id", fresh}}).is_null());
  EXPECT_TRUE(fs::is_directory(root() / fresh));
  EXPECT_EQ(app.opened(), std::vector<std::string>{(root() / fresh).string()});
  // An id that would lead out of the root is refused before anything is opened, so the count stays
  // at one.
  EXPECT_EQ(error("open_instance_folder", {{"id", "../escape"}}), "ID de instancia inválido.");
  EXPECT_EQ(app.opened().size(), 1u);
}

// A game this launcher runs, or is starting, keeps its instance's folder even before the game holds
// the run lock (a launch under way), as the table of running games says.
TEST_F(InstanceCommands, TheFolderOfAnInstanceThisLauncherRunsIsKept) {
  Json a =
      ok("create_instance", {{"payload", {{"name", "A"}, {"version", "1.20.1"}, {"loader", "Vanilla"}}}});
  const std::string id = a["id"];
  // The table comes from the same states the commands use, so a reservation made here is seen by
  // `delete_instance`.
  launch::RunningGames& table = *states.get<launch::LauncherState>().running_games;
  // Reserves the place without starting a process, which is how a launch under way looks to the
  // command.
  auto game = launch::reserve_game(table, id);
  ASSERT_TRUE(game.ok());

  EXPECT_EQ(
      error("delete_instance", {{"id", id}, {"deleteFiles", true}}),
      "No se puede eliminar la carpeta de esta instancia mientras el juego está en ejecución. Cierra el "
      "juego y vuelve a intentarlo.");
  // The refusal comes before the first removal, so the instance is still whole.
  EXPECT_TRUE(fs::exists(root() / id / "instance.json"));

  // Releasing takes the value that the reservation returned. The same deletion then goes through,
  // which shows that the reservation alone stood in its way.
  launch::release_game(table, id, *game);
  EXPECT_EQ(ok("delete_instance", {{"id", id}, {"deleteFiles", true}}), Json::array());
  EXPECT_FALSE(fs::exists(root() / id));
}

TEST_F(InstanceCommands, CustomIconCommand) {
  Json a = ok("create_instance", {{"payload", {{"name", "A"}, {"version", "1.20.1"}, {"loader", "Quilt"}}}});
  const fs::path picture = data.path() / "photo.jpg";
  // The picture is neither square nor a PNG, so the command has to both convert and resize it. The
  // remainder keeps the sample values between 0 and 255 over a width of 640.
  test::write_file(picture, test::make_image("jpeg", 640, 480, 3, [](int x, int, int) { return x % 256; }));
  Json updated = ok("set_instance_custom_icon", {{"id", a["id"]}, {"sourcePath", picture.string()}});
  EXPECT_EQ(updated["icon"], "custom");
  const std::string url = updated["iconDataUrl"];
  // The prefix is 22 characters long, the number cut off below; the test stops here if it differs,
  // since the rest would not be base64.
  ASSERT_EQ(url.rfind("data:image/png;base64,", 0), 0u);
  auto png = security::base64_decode(url.substr(22));
  ASSERT_TRUE(png.has_value());
  auto icon = test::decode_png(*png);
  EXPECT_EQ(icon.width, 128);
  EXPECT_EQ(icon.height, 128);
  // The listing gives the same data URL, so the icon outlasts the call that set it.
  EXPECT_EQ(ok("list_instances", Json::object())[0]["iconDataUrl"], url);
}

TEST_F(InstanceCommands, InstallCommandRunsTheInstallationRun) {
  states.get<install::InstallState>().installer = [](framework::AppHandle& handle, install::NativesLocks&,
                                                     const install::GameInstallRequest& r) {
    handle.emit("install-progress",
                {{"instanceId", r.instance_id.text()}, {"status", "installing"}, {"percent", 2}});
    return Result<std::string>("Instancia " + r.instance_id.text() + " instalada y verificada (SHA-1).");
  };
  Json a =
      ok("create_instance", {{"payload", {{"name", "A"}, {"version", "1.20.1"}, {"loader", "Vanilla"}}}});
  const std::string id = a["id"];
  EXPECT_EQ(
      ok("install_minecraft_instance",
         {{"instanceId", id}, {"mcVersion", "1.20.1"}, {"loader", "Vanilla"}, {"loaderVersion", nullptr}}),
      "Instancia " + id + " instalada y verificada (SHA-1).");
  EXPECT_EQ(ok("get_instance", {{"id", id}})["installed"], true);
  auto events = app.events_named("install-progress");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].payload["status"], "installed");

  // Drops the events of the first installation, so the check at the end sees those of the refused
  // call alone.
  app.clear();
  EXPECT_EQ(error("install_minecraft_instance",
                  {{"instanceId", id}, {"mcVersion", "1.20 1"}, {"loader", "Vanilla"}}),
            "Versión de Minecraft inválida.");
  EXPECT_TRUE(app.events().empty());
}

}  // namespace

}  // namespace commands_test
