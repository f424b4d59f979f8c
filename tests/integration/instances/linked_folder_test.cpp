// A link standing where an instance's folder belongs (the folder moved elsewhere, or a disk not
// mounted): every command that names an instance refuses it for what it is, and nothing is read,
// written, made or opened through it.
#include <gtest/gtest.h>

#include <fstream>

#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace linked_folder_test {

using namespace quarn;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Every command of the table that takes an instance id, with arguments good enough to reach the
// instance's folder.
std::vector<std::pair<std::string, Json>> commands_on(const std::string& id, const fs::path& work) {
  const Json picture = {{"instanceId", id}, {"fileName", "shot.png"}};
  return {
      {"get_instance", {{"id", id}}},
      {"update_instance", {{"payload", {{"id", id}, {"name", "Otro nombre"}}}}},
      {"delete_instance", {{"id", id}}},
      {"delete_instance", {{"id", id}, {"deleteFiles", true}}},
      {"set_instance_custom_icon", {{"id", id}, {"sourcePath", (work / "icon.png").string()}}},
      {"open_instance_folder", {{"id", id}}},
      {"install_minecraft_instance", {{"instanceId", id}, {"mcVersion", "1.20.1"}, {"loader", "vanilla"}}},
      {"launch_minecraft_instance",
       {{"config", {{"instanceId", id}, {"accountId", "offline-ana"}, {"ramMb", 2048}}}}},
      {"install_modrinth_content",
       {{"request",
         {{"projectId", "AANobbMI"}, {"instanceId", id}, {"version", "1.20.1"}, {"loader", "fabric"}}}}},
      {"install_mod_with_loader_upgrade",
       {{"instanceId", id}, {"projectId", "AANobbMI"}, {"targetLoader", "Fabric"}}},
      {"install_curseforge_content",
       {{"projectId", 238222}, {"instanceId", id}, {"version", "1.20.1"}, {"loader", "fabric"}}},
      {"install_cf_mod_with_loader_upgrade",
       {{"instanceId", id}, {"projectId", 238222}, {"targetLoader", "Fabric"}}},
      {"get_screenshot_full", picture},
      {"delete_screenshot", picture},
      {"open_screenshot_file", picture},
      {"open_screenshot_folder", {{"instanceId", id}}},
      {"export_screenshot",
       {{"instanceId", id}, {"fileName", "shot.png"}, {"destPath", (work / "out.png").string()}}},
  };
}

TEST(LinkedInstanceFolder, EveryCommandRefusesItAndNothingIsDoneThroughIt) {
  test::TempDir data;
  test::TempDir work;
  test::EventRecorder app(data.path());
  test::CommandHarness commands;
  const test::CommandAnswer created =
      commands.call(app, "create_instance",
                    {{"payload", {{"name", "Lejos"}, {"version", "1.20.1"}, {"loader", "Vanilla"}}}});
  ASSERT_TRUE(created.ok) << created.text();
  const std::string id = created.value["id"];
  const fs::path folder = data / "instances" / id;
  // The instance moved elsewhere, with a picture and a mod a command could reach through the link.
  const fs::path elsewhere = work / "elsewhere";
  fs::rename(folder, elsewhere);
  fs::create_directories(elsewhere / "screenshots");
  std::ofstream(elsewhere / "screenshots" / "shot.png") << "not really a picture";
  std::ofstream(elsewhere / "mods" / "kept.jar") << "a mod";
  std::ofstream(work / "icon.png") << "not really a picture either";
  const std::string refused = "en el lugar de su carpeta (instances/" + id +
                              ") hay un enlace, y un enlace en ese lugar nunca se sigue. Pon allí la carpeta "
                              "misma de la instancia y vuelve a intentarlo.";

  for (const fs::path& target : {elsewhere, work / "unmounted" / id}) {
    fs::create_directory_symlink(target, folder);
    const auto before = test::tree_of(work.path());
    for (const auto& [command, args] : commands_on(id, work.path())) {
      const test::CommandAnswer answer = commands.call(app, command, args);
      EXPECT_FALSE(answer.ok) << command << " → " << target;
      const char* start = command == "launch_minecraft_instance" ? "No se puede iniciar la instancia: "
                                                                 : "No se puede usar la instancia: ";
      EXPECT_EQ(answer.text(), start + refused) << command << " → " << target;
      EXPECT_EQ(test::tree_of(work.path()), before) << command << " wrote through the link to " << target;
      EXPECT_TRUE(fs::is_symlink(folder)) << command;
    }
    EXPECT_EQ(app.opened(), std::vector<std::string>{});
    EXPECT_EQ(app.events().size(), 0u);
    fs::remove(folder);
  }
  EXPECT_FALSE(fs::exists(work / "unmounted"));

  // Nothing to stop, and the list leaves the entry out, as it leaves out every link there.
  EXPECT_EQ(commands.call(app, "stop_minecraft_instance", {{"instanceId", id}}).value, false);
  fs::create_directory_symlink(elsewhere, folder);
  const test::CommandAnswer listed = commands.call(app, "list_instances", Json::object());
  EXPECT_TRUE(listed.ok);
  EXPECT_EQ(listed.value, nlohmann::ordered_json::array());
}

}  // namespace

}  // namespace linked_folder_test
