// Installing Modrinth content into an instance from the loopback mirror: the versions it asks
// for, the dependency graph it walks, and the all-or-nothing finish.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "integration/modrinth/content_fixture.h"
#include "modrinth/install.h"
#include "platform/uuid.h"

namespace install_test {

using namespace quarn;
using Json = nlohmann::json;
using test::FixtureResponse;
using test::ModrinthMirror;
namespace fs = std::filesystem;

namespace {

// Returns the whole file as raw bytes. A file that cannot be opened gives an empty string rather
// than an error, so a missing file shows up as a mismatch with the expected contents.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Paths are relative to `dir` with forward slashes, and the set makes the order of the directory
// walk irrelevant. A folder that does not exist gives the same empty set as an empty one, so the
// tests need not care whether `mods` was ever created. Directories are left out of the result.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), dir).generic_string());
  return out;
}

// Gives each test one fresh instance and the short forms for asking an installation into it and
// looking at the result. The mirror, the server, the app and the command helpers come from the
// base class.
class Install : public test::ContentCommands {
 protected:
  void SetUp() override { id = create_instance(); }

  // Wraps the fields under the `request` argument the command expects. Loader and game version are
  // sent with the request, so a test can ask for a combination of its own without touching the
  // instance.
  Json request(const std::string& project, const std::string& loader = "fabric",
               const std::string& version = "1.20.1") {
    return {
        {"request", {{"projectId", project}, {"instanceId", id}, {"version", version}, {"loader", loader}}}};
  }
  fs::path instance() const { return data.path() / "instances" / id; }
  std::set<std::string> mods() const { return files_in(instance() / "mods"); }
  // No staging folder is left behind, whatever the outcome.
  void expect_no_staging() const {
    // An empty `downloads` folder is accepted: what must be gone is its contents, not the folder
    // itself.
    const fs::path downloads = data.path() / "downloads";
    EXPECT_TRUE(!fs::exists(downloads) || fs::is_empty(downloads)) << "a staging folder was left";
  }
  // A mod project with one version holding `filename`.
  void mod(const std::string& project, const std::string& version, const std::string& filename,
           Json dependencies = Json::array(), std::vector<std::string> game_versions = {"1.20.1"}) {
    // The contents are derived from the file name, so a test can tell which file landed where:
    // `dep-a.jar` holds "bytes of dep-a.jar".
    mirror.project(project, "mod");
    mirror.version(project, version,
                   {filename, "bytes of " + filename, game_versions, {"fabric"}, dependencies});
  }

  std::string id;
};

TEST_F(Install, ModWithRequiredDependencies) {
  mod("DEPAAAAA", "VDEPAAAA", "dep-a.jar");
  mod("DEPBBBBB", "VDEPBBBB", "dep-b.jar");
  // One dependency is named by project and one by version, the two ways a required file can be
  // reached. The optional and the incompatible project are not registered on the mirror at all,
  // since the walk must not follow them.
  mod("ROOTMOD1", "VROOT001", "root.jar",
      {ModrinthMirror::requires_project("DEPAAAAA"),
       ModrinthMirror::requires_version("VDEPBBBB"),
       {{"dependency_type", "optional"}, {"project_id", "OPTIONAL"}},
       {{"dependency_type", "incompatible"}, {"project_id", "BADMOD11"}}});

  // The loader is sent in capitals on purpose: the query checked below carries `fabric`, so the
  // name is folded to lower case before it is used.
  auto answer = ok("install_modrinth_content", request("ROOTMOD1", "FABRIC"));
  // Comparing the dumped text also fixes the order of the keys, `message` before `filesInstalled`.
  // The 3 is the root plus its two required dependencies.
  EXPECT_EQ(answer.dump(),
            R"({"message":"Contenido instalado y verificado (3 archivos nuevos).","filesInstalled":3})");
  EXPECT_EQ(mods(), (std::set<std::string>{"dep-a.jar", "dep-b.jar", "root.jar"}));
  EXPECT_EQ(slurp(instance() / "mods/dep-a.jar"), "bytes of dep-a.jar");
  expect_no_staging();

  // The version of a project is picked for the instance's game version and loader.
  auto picks = mirror.api_requests("/v2/project/DEPAAAAA/version");
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(picks.size(), 1u);
  // Decoded, this is `game_versions=["1.20.1"]&loaders=["fabric"]`.
  EXPECT_EQ(picks[0].query, "game_versions=%5B%221.20.1%22%5D&loaders=%5B%22fabric%22%5D");
  // A dependency named by version is read directly by its id, with no choice among the project's
  // versions.
  EXPECT_EQ(mirror.api_requests("/v2/version/VDEPBBBB").size(), 1u);
  EXPECT_TRUE(mirror.api_requests("/v2/project/OPTIONAL/version").empty());
  EXPECT_TRUE(app.events_named("install-progress").empty());

  // Again: the same files are found in place and nothing new is written.
  auto again = ok("install_modrinth_content", request("ROOTMOD1"));
  EXPECT_EQ(again.dump(),
            R"({"message":"Contenido instalado y verificado (0 archivos nuevos).","filesInstalled":0})");
  expect_no_staging();
  // An instance left in this set would have its next installation refused as already in progress.
  EXPECT_TRUE(states.get<content::ContentState>().installing_instances.empty());
}

TEST_F(Install, PacksGoToTheirFoldersWithoutLoaderFilter) {
  // The three projects take the same path but end in different folders, chosen by project type.
  // The upper-case extension of `Pack.ZIP` must survive into the instance, as the check on the
  // installed path shows.
  mirror.project("RPACK001", "resourcepack");
  mirror.version("RPACK001", "VRPACK01", {"Pack.ZIP", "pack bytes", {"1.20.1"}, {"minecraft"}});
  mirror.project("SHADER01", "shader");
  mirror.version("SHADER01", "VSHADER1",
                 {"shader.zip", "shader bytes", {"1.20.1"}, {"iris"}, Json::array(), "sha1"});
  mirror.project("DATAPK01", "datapack");
  mirror.version("DATAPK01", "VDATAPK1", {"data.zip", "data bytes", {"1.20.1"}, {"datapack"}});

  // All three are asked for with the `vanilla` loader, which is refused for a mod but must not
  // stand in the way of packs.
  for (const char* project : {"RPACK001", "SHADER01", "DATAPK01"})
    EXPECT_EQ(ok("install_modrinth_content", request(project, "vanilla"))["filesInstalled"], 1) << project;
  EXPECT_EQ(slurp(instance() / "resourcepacks/Pack.ZIP"), "pack bytes");
  EXPECT_EQ(slurp(instance() / "shaderpacks/shader.zip"), "shader bytes");
  EXPECT_EQ(slurp(instance() / "datapacks/data.zip"), "data bytes");
  // No `loaders` parameter is sent. These versions are labelled `minecraft`, `iris` and
  // `datapack`, so a filter by the instance's loader would not describe any of them.
  EXPECT_EQ(mirror.api_requests("/v2/project/RPACK001/version").at(0).query,
            "game_versions=%5B%221.20.1%22%5D");
  expect_no_staging();
}

TEST_F(Install, RefusalsBeforeAndAfterTheProjectIsRead) {
  mod("ROOTMOD1", "VROOT001", "root.jar");
  mirror.project("MODPACK1", "modpack");
  struct Case {
    const char* name;
    Json args;
    std::string error;
    bool requests;  // whether the catalogue was asked at all
  };
  // The cases marked `false` fail on the arguments alone; those marked `true` need the project's
  // type or its versions, so the catalogue has to be asked first.
  const std::vector<Case> cases = {
      {"an upper-case instance id",
       {{"request",
         {{"projectId", "ROOTMOD1"}, {"instanceId", "ABC"}, {"version", "1.20.1"}, {"loader", "fabric"}}}},
       "ID de instancia inválido.",
       false},
      {"a slug", request("sodium-extra"), "ID de Modrinth inválido: sodium-extra", false},
      {"a game version with a blank", request("ROOTMOD1", "fabric", "1.20 1"),
       "Versión de Minecraft inválida.", false},
      {"an unknown loader", request("ROOTMOD1", "liteloader"), "Cargador de instancia inválido.", false},
      {"a mod for a Vanilla instance", request("ROOTMOD1", "Vanilla"),
       "Esta instancia es Vanilla y necesita Fabric, Forge, NeoForge o Quilt para ejecutar mods.", true},
      {"a modpack", request("MODPACK1"),
       "Usa install_modrinth_modpack para instalar modpacks automáticamente.", true},
      {"no version for the game version", request("ROOTMOD1", "quilt", "1.19.2"),
       "No existe una versión compatible para Minecraft 1.19.2 (quilt).", true},
  };
  // Answers the version list of ROOTMOD1 with an empty array, which is what the last case needs in
  // order to find no candidate. The Vanilla case is refused for its loader, with a different
  // message.
  server.add("/v2/project/ROOTMOD1/version", FixtureResponse::json("[]"), "", test::kModrinthApi);
  for (const auto& c : cases) {
    // Cleared per case, so that the count below belongs to this case and not to an earlier one.
    server.clear_requests();
    EXPECT_EQ(error("install_modrinth_content", c.args), c.error) << c.name;
    // Checked in both directions: an early refusal must stay off the network, and a late one must
    // really have got as far as the catalogue.
    EXPECT_EQ(server.request_count() > 0, c.requests) << c.name;
    EXPECT_TRUE(mods().empty());
    expect_no_staging();
  }
  // A missing field is caught while the arguments are decoded, hence the different wording from
  // the refusals above.
  EXPECT_EQ(error("install_modrinth_content", {{"request", {{"projectId", "ROOTMOD1"}, {"instanceId", id}}}}),
            "invalid args `request` for command `install_modrinth_content`: missing field `version`");
  EXPECT_TRUE(states.get<content::ContentState>().installing_instances.empty());
}

TEST_F(Install, DependencyGraphs) {
  // A shared dependency and a cycle back to the root: each project once.
  mod("SHARED01", "VSHARED1", "shared.jar");
  // LEFT0001 reaches SHARED01 by project and RIGHT001 reaches it by version id. Both lead to
  // VSHARED1, so this is agreement and not a conflict. RIGHT001 also requires the root, which
  // closes the cycle.
  mod("LEFT0001", "VLEFT001", "left.jar", {ModrinthMirror::requires_project("SHARED01")});
  mod("RIGHT001", "VRIGHT01", "right.jar",
      {ModrinthMirror::requires_version("VSHARED1"), ModrinthMirror::requires_project("GRAPH001")});
  mod("GRAPH001", "VGRAPH01", "graph.jar",
      {ModrinthMirror::requires_project("LEFT0001"), ModrinthMirror::requires_project("RIGHT001")});
  EXPECT_EQ(ok("install_modrinth_content", request("GRAPH001"))["filesInstalled"], 4);
  EXPECT_EQ(mods(), (std::set<std::string>{"graph.jar", "left.jar", "right.jar", "shared.jar"}));
  // Four downloads for four files: the shared jar is not fetched a second time although two mods
  // require it.
  EXPECT_EQ(mirror.cdn_request_count(), 4u);

  // Two versions of one project required: nothing is installed.
  mirror.version("SHARED01", "VSHARED2", {"shared-2.jar", "newer"});
  // Both requirements name an exact version of SHARED01, so no choice of version could satisfy the
  // two at once.
  mod("CONFLICT", "VCONFLIC", "conflict.jar",
      {ModrinthMirror::requires_version("VSHARED1"), ModrinthMirror::requires_version("VSHARED2")});
  struct Case {
    const char* project;
    std::string error;
  };
  // A required dependency with neither a project nor a version id cannot be resolved, and must
  // stop the installation instead of being skipped.
  mod("BADDEP01", "VBADDEP1", "bad.jar", {{{"dependency_type", "required"}}});
  // A version named by id is judged when it is taken: this one is for another game version.
  mod("OLDGAME1", "VOLDGAME", "old.jar", Json::array(), {"1.19.2"});
  mod("WANTSOLD", "VWANTSOL", "wants-old.jar", {ModrinthMirror::requires_version("VOLDGAME")});
  mod("BADREF01", "VBADREF1", "bad-ref.jar",
      {{{"dependency_type", "required"}, {"version_id", "not-an-id"}}});
  const std::vector<Case> cases = {
      {"CONFLICT", "Conflicto de dependencias con versiones incompatibles."},
      {"BADDEP01", "Dependencia obligatoria sin identificador."},
      {"WANTSOLD", "Una dependencia obligatoria no es compatible con esta instancia."},
      {"BADREF01", "ID de Modrinth inválido: not-an-id"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error("install_modrinth_content", request(c.project)), c.error) << c.project;
    // The four files are those of the first installation: none was added by the refused one, and
    // none was taken away.
    EXPECT_EQ(mods().size(), 4u) << c.project;
    expect_no_staging();
  }
}

TEST_F(Install, ChainOfMoreThan150Projects) {
  // One more than the 150 projects an installation may take in.
  const int length = 151;
  // Project i requires project i + 1 and the last one requires nothing, so 1 leads to 2 and so on
  // up to 151. Every link exists on the mirror, which leaves the length of the chain as the reason
  // for the refusal.
  for (int i = length; i >= 1; --i) {
    Json deps = Json::array();
    if (i < length) deps.push_back(ModrinthMirror::requires_project(test::catalogue_id('C', i + 1)));
    mod(test::catalogue_id('C', i), test::catalogue_id('V', i), "chain-" + std::to_string(i) + ".jar", deps);
  }
  EXPECT_EQ(error("install_modrinth_content", request(test::catalogue_id('C', 1))),
            "Demasiadas dependencias recursivas.");
  // Although 150 files had been downloaded by then, not one reached the instance: downloads wait
  // in staging until the whole graph is known.
  EXPECT_TRUE(mods().empty());
  expect_no_staging();
  // The 150 projects before the last one were taken in.
  EXPECT_EQ(mirror.cdn_request_count(), 150u);
}

TEST_F(Install, WhatIsAlreadyInTheInstance) {
  mod("DEPAAAAA", "VDEPAAAA", "dep-a.jar");
  mod("ROOTMOD1", "VROOT001", "root.jar", {ModrinthMirror::requires_project("DEPAAAAA")});
  fs::create_directories(instance() / "mods");
  std::ofstream(instance() / "mods/dep-a.jar") << "bytes of dep-a.jar";  // the same file: not counted
  // The 1 is `root.jar`; the dependency was already there with identical bytes.
  EXPECT_EQ(ok("install_modrinth_content", request("ROOTMOD1"))["filesInstalled"], 1);

  // With the root's jar removed, its absence after the refusal proves that nothing was moved. The
  // temporary stream on the next line is closed at the end of its statement, so the new contents
  // are on disk before the command runs.
  fs::remove(instance() / "mods/root.jar");
  std::ofstream(instance() / "mods/dep-a.jar") << "someone else's jar";
  EXPECT_EQ(error("install_modrinth_content", request("ROOTMOD1")),
            "Ya existe un archivo distinto en mods/dep-a.jar. Usa una instancia nueva o limpia ese archivo.");
  EXPECT_FALSE(fs::exists(instance() / "mods/root.jar"));  // nothing moved

  fs::remove(instance() / "mods/dep-a.jar");
  // A directory now occupies the root's destination. This gives another error than a differing
  // file does, and `dep-a.jar` was removed first so that its absence can be checked afterwards.
  fs::create_directories(instance() / "mods/root.jar");
  EXPECT_EQ(error("install_modrinth_content", request("ROOTMOD1")), "Conflicto de destino en mods/root.jar");
  EXPECT_FALSE(fs::exists(instance() / "mods/dep-a.jar"));
  expect_no_staging();
}

// Two projects that ship a jar of one name: installing either alone would be fine, both at once
// would leave one of them missing.
TEST_F(Install, TwoProjectsClaimingOneFileName) {
  // The two jars share a name but not their bytes, so one cannot stand in for the other.
  mirror.project("LIBONE01", "mod");
  mirror.version("LIBONE01", "VLIBONE1", {"lib.jar", "first library"});
  mirror.project("LIBTWO01", "mod");
  mirror.version("LIBTWO01", "VLIBTWO1", {"lib.jar", "second library"});
  mod("ROOTMOD1", "VROOT001", "root.jar",
      {ModrinthMirror::requires_project("LIBONE01"), ModrinthMirror::requires_project("LIBTWO01")});
  EXPECT_EQ(error("install_modrinth_content", request("ROOTMOD1")), "Conflicto de destino en mods/lib.jar");
  // The root has no clash of its own, yet it is not installed either.
  EXPECT_TRUE(mods().empty());
  expect_no_staging();
}

TEST_F(Install, DigestsDecide) {
  mirror.project("TAMPERED", "mod");
  mirror.version("TAMPERED", "VTAMPERE", {"t.jar", "real bytes"});
  // Registered after the version, so the catalogue still gives the digest of "real bytes" while
  // the download delivers other ones.
  server.add("/data/TAMPERED/versions/VTAMPERE/t.jar", FixtureResponse::text("other bytes"), "",
             test::kModrinthCdn);
  EXPECT_EQ(error("install_modrinth_content", request("TAMPERED")),
            "Verificación de integridad SHA-512 fallida.");
  mirror.project("NOHASH01", "mod");
  mirror.version("NOHASH01", "VNOHASH1", {"n.jar", "bytes", {"1.20.1"}, {"fabric"}, Json::array(), ""});
  // A file that offers nothing to check it against is refused too, rather than installed
  // unchecked.
  EXPECT_EQ(error("install_modrinth_content", request("NOHASH01")),
            "Archivo de Modrinth sin hash verificable.");
  EXPECT_TRUE(mods().empty());
  expect_no_staging();
}

TEST_F(Install, InstanceWhoseRecordIsGone) {
  mod("ROOTMOD1", "VROOT001", "root.jar");
  // Removes the folder as well as the record, while `id` remains a well-formed id. The refusal
  // therefore comes from looking at the disk and not from the check of the id's form.
  ok("delete_instance", {{"id", id}, {"deleteFiles", true}});
  EXPECT_EQ(error("install_modrinth_content", request("ROOTMOD1")), "La instancia no existe en disco.");
  // The installation must not bring the deleted folder back by creating `mods` inside it.
  EXPECT_FALSE(fs::exists(instance()));
  EXPECT_EQ(server.request_count(), 0u);
  expect_no_staging();
  EXPECT_TRUE(states.get<content::ContentState>().installing_instances.empty());
}

TEST_F(Install, SecondInstallationIntoOneInstanceIsRefused) {
  mod("SLOWMOD1", "VSLOWMOD", "slow.jar");
  // The bytes are those `mod` registered, so the digest still matches; they just arrive slowly
  // enough for a second command to come in between.
  server.add_slow("/data/SLOWMOD1/versions/VSLOWMOD/slow.jar", "bytes of slow.jar", 2,
                  std::chrono::milliseconds(40));
  mod("OTHERMOD", "VOTHERMO", "other.jar");

  std::future<test::CommandAnswer> first =
      commands.start(app, "install_modrinth_content", request("SLOWMOD1"));
  // Wait until the first one is downloading.
  for (int i = 0; i < 500 && mirror.cdn_request_count() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above gives up after 500 rounds of 10 ms, about 5 seconds. Without a download under
  // way the refusal below would prove nothing, so the test stops here.
  ASSERT_EQ(mirror.cdn_request_count(), 1u);

  EXPECT_EQ(error("install_modrinth_content", request("OTHERMOD")),
            "Ya hay otra instalación de contenido en curso en esta instancia.");
  // Waits for the first installation to end; only then are the contents of `mods` settled. The
  // refused command must not have disturbed it or left `other.jar` behind.
  const test::CommandAnswer done = first.get();
  EXPECT_TRUE(done.ok) << done.value.dump();
  EXPECT_EQ(mods(), (std::set<std::string>{"slow.jar"}));
  // The first one freed the instance when it ended.
  EXPECT_EQ(ok("install_modrinth_content", request("OTHERMOD"))["filesInstalled"], 1);
}

TEST_F(Install, FailedMoveOfTheThirdOfFiveTakesAllBack) {
  Json deps = Json::array();
  // Four dependencies and the root make five files to move.
  for (int i = 1; i <= 4; ++i) {
    mod(test::catalogue_id('D', i), test::catalogue_id('V', i), "dep-" + std::to_string(i) + ".jar");
    deps.push_back(ModrinthMirror::requires_project(test::catalogue_id('D', i)));
  }
  mod("ROOTMOD1", "VROOT001", "root.jar", deps);
  // The function is called directly instead of through the dispatcher, because the rename hook is
  // passed in its options. It gets a state of its own, which the checks below read.
  content::ContentState state;
  modrinth::ModrinthInstallOptions options;
  int calls = 0;
  // Moves files for real until the third call, so two files are already in the instance when the
  // failure comes and have to be taken out again.
  options.rename = [&](const fs::path& from, const fs::path& to) {
    if (++calls == 3) return std::make_error_code(std::errc::no_space_on_device);
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  auto r = modrinth::install_modrinth_project(app, state, "ROOTMOD1", id, "1.20.1", "fabric", options);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error moviendo archivo instalado: no queda espacio en el disco");
  // Still 3: the remaining two moves were not tried, and taking back the first two does not go
  // through this hook.
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(mods().empty());
  expect_no_staging();
  EXPECT_TRUE(state.installing_instances.empty());

  // A fault thrown in the middle: the same clean state, and the instance is free again.
  calls = 0;
  options.rename = [&](const fs::path& from, const fs::path& to) -> std::error_code {
    // By the second call one file has been moved, so the exception also leaves something to undo.
    if (++calls == 2) throw std::bad_alloc();
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  };
  // The exception reaches the caller instead of becoming an error result, so the cleanup has to
  // happen while it passes through.
  EXPECT_THROW(
      (void)modrinth::install_modrinth_project(app, state, "ROOTMOD1", id, "1.20.1", "fabric", options),
      std::bad_alloc);
  EXPECT_TRUE(mods().empty());
  expect_no_staging();
  EXPECT_TRUE(state.installing_instances.empty());
}

// The instances folder on another file system than the data folder's `downloads`.
TEST_F(Install, InstancesFolderOnAnotherFileSystem) {
  const fs::path other_fs = "/dev/shm";
  struct stat a {
  }, b{};
  // The devices are compared only once both `stat` calls have succeeded. On a single file system a
  // plain rename would work and the test would show nothing, hence the skip.
  if (::stat(other_fs.c_str(), &a) != 0 || ::stat(data.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // The random part keeps test runs that share `/dev/shm` out of each other's way.
  const fs::path moved_root = other_fs / ("quarn-test-" + platform::new_uuid_v4());
  // The folder lies outside the fixture's data folder, so it needs its own cleanup. A destructor
  // also runs when a failed assertion or an exception leaves the test early, and the `error_code`
  // form of `remove_all` reports a failure without throwing.
  struct Removal {
    fs::path path;
    ~Removal() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removal{moved_root};
  // The instance made in `SetUp` has to move along with its record. As the target already exists,
  // the copy puts the contents of `instances` straight into it, giving `moved_root/<id>`; the link
  // then takes the place of the original folder.
  fs::create_directories(moved_root);
  fs::copy(data.path() / "instances", moved_root, fs::copy_options::recursive);
  fs::remove_all(data.path() / "instances");
  fs::create_directory_symlink(moved_root, data.path() / "instances");

  mod("ROOTMOD1", "VROOT001", "root.jar");
  EXPECT_EQ(ok("install_modrinth_content", request("ROOTMOD1"))["filesInstalled"], 1);
  EXPECT_EQ(slurp(moved_root / id / "mods/root.jar"), "bytes of root.jar");
  // The exact set also shows that no temporary copy was left next to the jar.
  EXPECT_EQ(files_in(moved_root / id / "mods"), (std::set<std::string>{"root.jar"}));
  expect_no_staging();
}

}  // namespace

}  // namespace install_test
