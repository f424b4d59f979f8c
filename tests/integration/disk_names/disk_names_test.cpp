// Names from the disk that the page lists and then acts on: screenshots, skins and Java runtimes,
// through the real dispatcher as the page calls them and through quarn-invoke. A name that is not
// UTF-8 cannot travel as text and is left out of its list; every entry listed is then exactly one
// file, and an action given an entry reaches that file and no other. Each case runs in a plain data
// folder and in one whose own path holds a Latin-1 byte, as an older home folder can; there the
// game is not launched either, since Java takes its paths only as text.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/utf8.h"
#include "integration/java/temurin_mirror.h"
#include "launch/java_lookup.h"
#include "pictures.h"
#include "security/digest.h"
#include "skin_pngs.h"
#include "support/command_harness.h"
#include "support/event_recorder.h"
#include "support/fake_game.h"
#include "support/fake_java.h"
#include "support/file_tree.h"
#include "support/invoke_tool.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace disk_names_test {

using namespace quarn;
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kInstance = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kJavaRefused =
    "No se puede instalar Java: la ruta de la carpeta de datos no es texto UTF-8 válido.";
constexpr const char* kAgentRefused =
    "No se pudo guardar asignación local: la ruta de la carpeta de datos no es texto UTF-8 válido";
constexpr const char* kLaunchRefused =
    "No se puede iniciar el juego: la ruta de la carpeta de datos no es texto UTF-8 válido, y Java no "
    "encontraría en ella los archivos del juego. Elige otra carpeta de datos con XDG_DATA_HOME.";
// A hang backstop for a game that starts Java, prints a few lines and ends.
constexpr int kGameEndMs = 60000;

// Every key and every text of an answer is UTF-8.
bool all_text_valid(const OrderedJson& value) {
  if (value.is_string()) return is_valid_utf8(value.get_ref<const std::string&>());
  if (!value.is_structured()) return true;
  for (const auto& [key, member] : value.items())
    if ((value.is_object() && !is_valid_utf8(key)) || !all_text_valid(member)) return false;
  return true;
}

std::set<std::string> paths_of(const OrderedJson& installations) {
  std::set<std::string> out;
  for (const auto& i : installations) out.insert(i["path"].get<std::string>());
  return out;
}

class DiskNames : public ::testing::TestWithParam<std::string> {
 protected:
  fs::path data() const { return root / GetParam(); }
  bool data_is_text() const { return is_valid_utf8(data().native()); }
  test::CommandAnswer call(const std::string& command, Json args = Json::object()) {
    return commands.call(app, command, std::move(args));
  }

  test::TempDir root;
  test::EventRecorder app{root / GetParam()};
  test::CommandHarness commands;
};

// "a" + 0xFF and "a" + U+FFFD would read alike once made text, and "b" + 0xFF has no file under
// its text form: only the names that are their own text are listed.
TEST_P(DiskNames, EachListedScreenshotIsOneFileThatItsActionsReach) {
  const fs::path shots = data() / "instances" / kInstance / "screenshots";
  test::write_file(data() / "instances" / kInstance / "instance.json", R"({"name":"Supervivencia"})");
  std::map<std::string, std::string> files;
  int width = 40;
  for (const std::string name : {"a\xFF.png", "a\xEF\xBF\xBD.png", "b\xFF.png", "c.png"}) {
    files[name] = test::gradient_picture("png", width += 10, 30);
    test::write_file(shots / name, files[name]);
  }

  const test::CommandAnswer listed = call("list_screenshots");
  ASSERT_TRUE(listed.ok) << listed.text();
  ASSERT_TRUE(all_text_valid(listed.value));
  std::set<std::string> ids, names;
  for (const auto& entry : listed.value) {
    ids.insert(entry["id"].get<std::string>());
    names.insert(entry["fileName"].get<std::string>());
  }
  EXPECT_EQ(names, (std::set<std::string>{"a\xEF\xBF\xBD.png", "c.png"}));
  EXPECT_EQ(ids.size(), listed.value.size());

  // quarn-invoke, as a reviewer runs it, lists the same.
  const test::ToolRun run = test::run_quarn_invoke({"--data-dir", data().string(), "list_screenshots", "{}"});
  ASSERT_EQ(run.exit_code, 0) << run.answer().substr(0, 300);
  EXPECT_EQ(Json::parse(run.answer()), Json(listed.value));

  for (const auto& entry : listed.value) {
    const std::string name = entry["fileName"];
    SCOPED_TRACE(name);
    const Json picture = {{"instanceId", kInstance}, {"fileName", name}};
    const test::CommandAnswer full = call("get_screenshot_full", picture);
    ASSERT_TRUE(full.ok) << full.text();
    EXPECT_EQ(full.value, "data:image/png;base64," + security::base64_encode(files[name]));

    const fs::path dest = root / "exportada.png";
    Json export_args = picture;
    export_args["destPath"] = dest.string();
    const test::CommandAnswer exported = call("export_screenshot", export_args);
    ASSERT_TRUE(exported.ok) << exported.text();
    EXPECT_EQ(test::read_text(dest), files[name]);

    const test::CommandAnswer opened = call("open_screenshot_file", picture);
    ASSERT_TRUE(opened.ok) << opened.text();
    EXPECT_EQ(app.opened().back(), (shots / name).string());

    const test::CommandAnswer removed = call("delete_screenshot", picture);
    ASSERT_TRUE(removed.ok) << removed.text();
    EXPECT_EQ(removed.value, true);
    EXPECT_FALSE(fs::exists(shots / name));
    files.erase(name);
    for (const auto& [other, bytes] : files) EXPECT_EQ(test::read_text(shots / other), bytes) << other;
  }
  EXPECT_EQ(files.size(), 2u);  // the two that were never listed are still there
}

// Skins are files named by their id, and only a record under its own id is an entry; an
// assignment names the data folder only where that path is text.
TEST_P(DiskNames, SkinEntriesAreTheirOwnFilesAndAnAssignmentIsOneItsReaderTakesBack) {
  const fs::path source = root / "Mi skin.png";
  test::write_file(source, test::skin_png(64, 64));
  const test::CommandAnswer imported =
      call("import_local_skin", {{"sourcePath", source.string()}, {"name", ""}, {"model", "classic"}});
  ASSERT_TRUE(imported.ok) << imported.text();
  const std::string id = imported.value["id"];
  const fs::path skins = data() / "skins";
  const std::string record = test::read_text(skins / (id + ".json"));
  for (const std::string& copy : {id + "\xFF.json", std::string("\xFF.json")})
    test::write_file(skins / copy, record);

  const test::CommandAnswer listed = call("list_saved_skins");
  ASSERT_TRUE(listed.ok) << listed.text();
  EXPECT_TRUE(all_text_valid(listed.value));
  EXPECT_EQ(listed.value, OrderedJson::array({imported.value}));

  const test::CommandAnswer store = call("create_offline_account", {{"username", "Steve"}});
  ASSERT_TRUE(store.ok) << store.text();
  const std::string account = store.value["accounts"][0]["id"];
  const Json apply = {{"skinId", id}, {"accountId", account}, {"model", "slim"}};
  const test::CommandAnswer local = call("apply_skin", apply);
  ASSERT_TRUE(local.ok) << local.text();
  EXPECT_EQ(local.value["javaArguments"], OrderedJson::array());

  Json with_agent = apply;
  with_agent["offlineProvider"] = "littleskin";
  const test::CommandAnswer agent = call("apply_skin", with_agent);
  OrderedJson arguments = OrderedJson::array();
  if (data_is_text()) {
    ASSERT_TRUE(agent.ok) << agent.text();
    arguments = agent.value["javaArguments"];
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0].get<std::string>().rfind(
                  "-javaagent:" + (data() / "agents" / "authlib-injector.jar").string() + "=", 0),
              0u);
  } else {
    EXPECT_FALSE(agent.ok);
    EXPECT_EQ(agent.text(), kAgentRefused);
  }
  // The assignment on disk is the last one made, and its reader takes it back.
  const test::CommandAnswer assigned = call("get_account_local_skin", {{"accountId", account}});
  ASSERT_TRUE(assigned.ok) << assigned.text();
  EXPECT_TRUE(all_text_valid(assigned.value));
  EXPECT_EQ(assigned.value["javaArguments"], arguments);

  const test::CommandAnswer deleted = call("delete_saved_skin", {{"skinId", id}});
  ASSERT_TRUE(deleted.ok) << deleted.text();
  EXPECT_FALSE(fs::exists(skins / (id + ".json")));
  EXPECT_FALSE(fs::exists(skins / (id + ".png")));
  EXPECT_TRUE(fs::exists(skins / (id + "\xFF.json")));
  EXPECT_TRUE(fs::exists(skins / "\xFF.json"));
  EXPECT_EQ(call("list_saved_skins").value, OrderedJson::array());
}

// Runtimes whose path is not UTF-8 (in a folder of that name, or below such a data folder) are
// left out of the list, of its flags and of the launch's choice alike; a runtime beside them still
// counts.
TEST_P(DiskNames, JavaRuntimesThatCannotBeNamedAreLeftOutOfDetectionAndOfTheLaunch) {
  const fs::path home = root / "home";
  const test::ScopedEnv home_env("HOME", home.string());
  const test::ScopedEnv java_home("JAVA_HOME", std::nullopt);
  const fs::path runtimes = data() / "runtimes";
  // Listed by name, the folder that cannot be named comes first in java-17.
  const fs::path unnamed17 = test::write_fake_java(runtimes / "java-17" / "a\xFF", "17", "\"17.0.9\"");
  const fs::path managed17 = test::write_fake_java(runtimes / "java-17" / "b", "17", "\"17.0.9\"");
  const fs::path managed21 = test::write_fake_java(runtimes / "java-21" / "jdk", "21", "\"21.0.2\"");
  const fs::path unnamed11 = test::write_fake_java(home / ".jdks" / "jdk-\xFF", "11", "\"11.0.2\"");
  const fs::path system22 = test::write_fake_java(home / ".jdks" / "jdk-22", "22", "\"22.0.1\"");

  const test::CommandAnswer detected = call("detect_java_installations");
  ASSERT_TRUE(detected.ok) << detected.text();
  ASSERT_TRUE(detected.value.is_object()) << detected.text();
  EXPECT_TRUE(all_text_valid(detected.value));
  const OrderedJson& installations = detected.value["installations"];
  const std::set<std::string> listed = paths_of(installations);
  EXPECT_EQ(listed.size(), installations.size()) << "two entries share a path";
  std::set<std::string> planted;
  for (const std::string& path : listed)
    if (path.starts_with(root.path().string())) planted.insert(path);
  const std::set<std::string> expected =
      data_is_text() ? std::set<std::string>{managed17.string(), managed21.string(), system22.string()}
                     : std::set<std::string>{system22.string()};
  EXPECT_EQ(planted, expected);
  bool any = false, has17 = false, has21 = false;
  for (const auto& i : installations) {
    const std::uint32_t major = i["majorVersion"];
    any = true;
    has17 = has17 || major == 17 || major >= 21;
    has21 = has21 || major >= 21;
  }
  EXPECT_EQ(detected.value["hasAnyJava"], any);
  EXPECT_EQ(detected.value["hasJava17"], has17);
  EXPECT_EQ(detected.value["hasJava21"], has21);

  // The launch chooses among the same runtimes.
  auto launch_sees = launch::system_java_lookup(app).scan();
  ASSERT_TRUE(launch_sees) << launch_sees.error();
  std::set<std::string> launch_paths;
  for (const auto& java : *launch_sees) launch_paths.insert(java.path);
  EXPECT_EQ(launch_paths, listed);

  const test::ToolRun run =
      test::run_quarn_invoke({"--data-dir", data().string(), "detect_java_installations", "{}"});
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  EXPECT_EQ(Json::parse(run.answer()), Json(detected.value));
}

// Where the runtime's path could not be named to the page, the installation is refused before
// anything is asked or downloaded; elsewhere the runtime it installs is the one detection then
// finds, so the page is never asked to install it again.
TEST_P(DiskNames, AManagedJavaIsInstalledOnlyWhereItsPathCanBeNamedAndIsThenDetected) {
  auto asset = test::real_latest_asset(17);
  if (!asset) GTEST_SKIP() << "real Adoptium fixtures (../shared/fixtures/real) are not here";
  const test::ScopedEnv home_env("HOME", (root / "home").string());
  const test::ScopedEnv java_home("JAVA_HOME", std::nullopt);
  test::HttpsFixtureServer server;
  const std::string top = asset->at("release_name").get<std::string>() + "-jre";
  test::serve_package(server, *asset, test::runtime_package(top, "17", "\"17.0.9\""));
  test::serve_adoptium(server, 17, Json::array({*asset}).dump());
  app.set_network_overrides(server.network_overrides());

  const test::CommandAnswer installed = call("install_managed_java", {{"majorVersion", 17}});
  const std::vector<test::RecordedEvent> events = app.events_named("java-install-progress");
  for (const auto& event : events) EXPECT_TRUE(event.payload.is_object()) << event.payload_text;
  if (!data_is_text()) {
    EXPECT_FALSE(installed.ok);
    EXPECT_EQ(installed.text(), kJavaRefused);
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(fs::exists(data() / "runtimes"));
    return;
  }
  ASSERT_TRUE(installed.ok) << installed.text();
  EXPECT_TRUE(all_text_valid(installed.value));
  const std::string exe = (data() / "runtimes" / "java-17" / top / "bin" / "java").string();
  EXPECT_EQ(installed.value["path"], exe);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().payload["status"], "installed");
  EXPECT_EQ(events.back().payload["javaPath"], exe);
  const test::CommandAnswer detected = call("detect_java_installations");
  ASSERT_TRUE(detected.ok) << detected.text();
  EXPECT_EQ(detected.value["hasJava17"], true);
  EXPECT_TRUE(paths_of(detected.value["installations"]).contains(exe));
}

// Java reads the class path, the game's folders and its own working folder as text: from a data
// folder whose path is not UTF-8 it would be handed folders that do not exist. There the launch is
// refused before anything is started or written (no run lock, no time of play); in a plain folder
// the same game runs to its end in its instance's folder.
TEST_P(DiskNames, AGameIsLaunchedOnlyWhereJavaCanBeHandedItsFoldersAsTheyAre) {
  const auto java = test::real_java();
  if (!test::fake_game_jar() || !java) GTEST_SKIP() << "no JDK (javac, jar, java) on this machine";
  test::install_fake_game(data(), "fake-1");
  const test::CommandAnswer created = call(
      "create_instance", {{"payload", {{"name", "Mi mundo"}, {"version", "fake-1"}, {"loader", "Vanilla"}}}});
  ASSERT_TRUE(created.ok) << created.text();
  const std::string id = created.value["id"];
  const test::CommandAnswer store = call("create_offline_account", {{"username", "Steve"}});
  ASSERT_TRUE(store.ok) << store.text();
  const Json config = {{"config",
                        {{"instanceId", id},
                         {"accountId", store.value["accounts"][0]["id"]},
                         {"ramMb", 1024},
                         {"javaPath", java->string()}}}};
  const std::map<std::string, std::string> before = test::tree_of(data());

  const test::CommandAnswer launched = call("launch_minecraft_instance", config);
  const auto through_tool = [&] {
    return test::run_quarn_invoke(
        {"--data-dir", data().string(), "--until", "game-exit", "launch_minecraft_instance", config.dump()});
  };
  if (!data_is_text()) {
    EXPECT_FALSE(launched.ok);
    EXPECT_EQ(launched.text(), kLaunchRefused);
    const test::ToolRun run = through_tool();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Json::parse(run.answer()), (Json{{"error", kLaunchRefused}}));
    EXPECT_TRUE(app.events_named("game-log").empty());
    EXPECT_EQ(test::tree_of(data()), before);
    return;
  }
  ASSERT_TRUE(launched.ok) << launched.text();
  ASSERT_TRUE(app.wait_for("game-exit", kGameEndMs));
  EXPECT_EQ(app.events_named("game-exit").front().payload["exitCode"], 0);
  std::vector<std::string> lines;
  for (const auto& event : app.events_named("game-log")) lines.push_back(event.payload["line"]);
  const std::string cwd = "[main/INFO]: cwd " + (data() / "instances" / id).string();
  EXPECT_NE(std::find(lines.begin(), lines.end(), cwd), lines.end());

  // The game has ended and let its instance go: quarn-invoke launches it again, to its end.
  const test::ToolRun run = through_tool();
  ASSERT_EQ(run.exit_code, 0) << run.answer();
  std::vector<Json> exits;
  for (const std::string& line : run.lines)
    if (const Json event = Json::parse(line); event.is_object() && event.value("event", "") == "game-exit")
      exits.push_back(event);
  ASSERT_EQ(exits.size(), 1u) << run.answer();
  EXPECT_EQ(exits[0]["payload"]["exitCode"], 0);
}

INSTANTIATE_TEST_SUITE_P(DataFolders, DiskNames, ::testing::Values("datos", "datos-\xF1"),
                         [](const ::testing::TestParamInfo<std::string>& folder) {
                           return is_valid_utf8(folder.param) ? std::string("Plain") : std::string("Latin1");
                         });

}  // namespace

}  // namespace disk_names_test
