// Installing CurseForge content into an instance against the loopback mirror: the order of
// dependencies, the checks every file passes before anything is moved in, all or nothing, and
// where each kind lands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "content/content_result.h"
#include "content/install_guard.h"
#include "curseforge/api_key.h"
#include "curseforge/install.h"
#include "instances/create.h"
#include "instances/instance_state.h"
#include "integration/curseforge/mirror.h"
#include "support/event_recorder.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace install_test {

using namespace quarn;
using namespace quarn::curseforge;
namespace fs = std::filesystem;
using test::MirrorFile;

namespace {

// Runs install_cf_project_into_instance against a mirror of projects and files, then compares the
// returned text, the folders on disk and the requests the server logged. A test registers its
// projects in mirror_, calls install, and reads the result back. Tests of failed runs look at up
// to three traces: names in the target folder, something left under downloads, and the instance's
// mark in state_. Requests pile up in server_, so a test that judges a single call clears the log
// just before it. Error texts are compared in full, so a changed wording in the installer fails
// here.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// gtest builds a new fixture object for each test, so routes, logged requests and installation
// marks do not carry over from one test to the next.
class CurseForgeInstall : public ::testing::Test {
 protected:
  CurseForgeInstall()
      : app_(data_.path()), mirror_(server_), key_(kApiKeyEnvironmentVariable, "mirror-key-0123456789") {
    // Has to come before the first install: these overrides lead requests for the real CurseForge
    // hosts to the loopback server.
    app_.set_network_overrides(server_.network_overrides());
  }
  void SetUp() override {
    // The skip leaves SetUp at once and gtest then does not run the test body. The tests count on
    // the key from the constructor being the one sent, as the x-api-key check in the first test
    // shows.
    if (read_stored_curseforge_key()) GTEST_SKIP() << "a CurseForge key is stored in this keyring";
    instances::CreateInstancePayload payload;
    payload.name = "Destino";
    payload.version = "1.20.1";
    payload.loader = instances::Loader::Forge;
    // The real creation code writes the instance, so install meets a true record on disk. If it
    // fails, the assertion keeps the test body from running with an empty instance_.
    auto created = instances::create_instance_on_disk(app_, instances_, payload);
    ASSERT_TRUE(created.ok()) << created.error();
    instance_ = created->id;
  }

  // The defaults match the instance made in SetUp. Version and loader are arguments of their own,
  // so a test can pass "Vanilla" or "Fabric" while the instance on disk stays a Forge one.
  Result<content::ContentInstallResult> install(std::uint64_t project, const std::string& version = "1.20.1",
                                                const std::string& loader = "forge") {
    return install_cf_project_into_instance(app_, state_, project, instance_, version, loader);
  }
  fs::path folder(const std::string& kind) const { return data_.path() / "instances" / instance_ / kind; }
  // A downloads folder that was never made is as good as an empty one, because a run may end
  // before it stages anything.
  void expect_no_staging() const {
    const fs::path downloads = data_.path() / "downloads";
    EXPECT_TRUE(!fs::exists(downloads) || fs::is_empty(downloads)) << "a staging folder was left";
  }
  // Lists folders as well as files, at any depth, by last name only. The sort is needed because
  // directory iteration has no fixed order. A missing folder gives an empty list, so an empty
  // result does not tell whether the folder exists.
  std::vector<std::string> names_in(const std::string& kind) const {
    std::vector<std::string> names;
    if (fs::exists(folder(kind)))
      for (const auto& e : fs::recursive_directory_iterator(folder(kind)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are built in this order whatever the constructor's list says: app_ needs the path of
  // data_, and mirror_ keeps a reference to server_, so both must stay below what they use.
  test::TempDir data_;
  test::HttpsFixtureServer server_;
  test::EventRecorder app_;
  test::CurseForgeMirror mirror_;
  test::ScopedEnv key_;
  instances::InstanceState instances_;
  content::ContentState state_;
  std::string instance_;
};

TEST_F(CurseForgeInstall, RequiredDependenciesDepthFirstEachOnce) {
  // 1 needs 2 and 3 (and 4 only optionally); 3 needs 5 and, in a cycle, 1; 2 needs 5 too.
  mirror_.add_project(1, "Root", 6, {{"root.jar", "root", {{2, 3}, {3, 3}, {4, 2}}}});
  mirror_.add_project(2, "Two", 6, {{"two.jar", "two", {{5, 3}}}});
  mirror_.add_project(3, "Three", 6, {{"three.jar", "three", {{5, 3}, {1, 3}}}});
  mirror_.add_project(4, "Optional", 6, {{"optional.jar", "optional"}});
  mirror_.add_project(5, "Shared", 6, {{"shared.jar", "shared"}});

  auto result = install(1);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->message, "Instalado desde CurseForge (4 archivos verificados).");
  EXPECT_EQ(result->files_installed, 4u);
  // The last dependency listed is followed first: 1 leads to 3, 3 leads to 5, and only then comes
  // 2. The way back from 3 to 1 and the second need for 5 cause no further request, and 4 is never
  // asked for.
  EXPECT_EQ(mirror_.file_list_requests(), (std::vector<std::string>{"1", "3", "5", "2"}));
  EXPECT_EQ(names_in("mods"), (std::vector<std::string>{"root.jar", "shared.jar", "three.jar", "two.jar"}));
  EXPECT_EQ(read_file(folder("mods") / "shared.jar"), "shared");

  // The key may go to the API host alone; a request to the CDN must not carry the header at all.
  // The file list query also pins the filter for a Forge mod: game version, page size and loader
  // type 1.
  for (const auto& r : server_.requests()) {
    if (r.host == "api.curseforge.com") {
      EXPECT_EQ(r.header("x-api-key"), "mirror-key-0123456789");
      if (r.path.ends_with("/files")) {
        EXPECT_EQ(r.query, "gameVersion=1.20.1&pageSize=10&modLoaderType=1");
      }
    } else {
      EXPECT_FALSE(r.header("x-api-key")) << r.target;
    }
  }
  EXPECT_TRUE(state_.installing_instances.empty());
}

TEST_F(CurseForgeInstall, AtMostEightyProjectsInOneRun) {
  // Each project requires the next one, a chain from 1 to 81. Project 81 points on to 82, which is
  // not registered, so the expected text can only come from the limit and not from a project that
  // was not found.
  for (std::uint64_t id = 1; id <= 81; ++id)
    mirror_.add_project(id, "P" + std::to_string(id), 6,
                        {{"p" + std::to_string(id) + ".jar", "bytes", {{id + 1, 3}}}});
  auto result = install(1);
  EXPECT_EQ(result.error(), "Demasiadas dependencias de CurseForge.");
  EXPECT_TRUE(names_in("mods").empty());  // the 80 verified files are not moved in
  expect_no_staging();
  EXPECT_TRUE(state_.installing_instances.empty());
}

TEST_F(CurseForgeInstall, RestrictedFilesNameTheRequestedProject) {
  mirror_.add_project(1, "Root Mod", 6, {{"root.jar", "root", {{2, 3}}}},
                      "https://www.curseforge.com/minecraft/mc-mods/root-mod");
  // The restricted file is listed first in project 2, with a downloadable one after it. The run
  // still fails, so the installer does not fall back to a later file in the list.
  MirrorFile restricted{"dep.jar", "dep"};
  restricted.downloadable = false;
  mirror_.add_project(2, "Dependency", 6, {restricted, {"later.jar", "later"}});
  mirror_.add_project(3, "No Links", 12, {restricted});

  // The dependency is what blocks the run, yet the text carries the name and page of project 1,
  // the one the caller asked for.
  EXPECT_EQ(
      install(1).error(),
      "El autor de «Root Mod» desactivó las descargas de terceros en CurseForge. Descárgalo manualmente en: "
      "https://www.curseforge.com/minecraft/mc-mods/root-mod");
  // Project 3 was added without a website, so the text ends with the general Minecraft page
  // instead.
  EXPECT_EQ(
      install(3).error(),
      "El autor de «No Links» desactivó las descargas de terceros en CurseForge. Descárgalo manualmente en: "
      "https://www.curseforge.com/minecraft");
}

TEST_F(CurseForgeInstall, EveryFileIsVerifiedBeforeItIsWritten) {
  MirrorFile wrong{"wrong.jar", "bytes"};
  // Forty hex digits are a well-formed SHA-1, so this case gets as far as the comparison with the
  // bytes; "abc" below is turned down for its form.
  wrong.sha1 = std::string(40, 'a');
  MirrorFile malformed{"malformed.jar", "bytes"};
  malformed.sha1 = "abc";
  MirrorFile missing{"missing.jar", "bytes"};
  // An empty string makes the mirror leave out the SHA-1 entry. Its other hash entry, algo 2,
  // stays in the record, which shows that this one is not accepted in place of a SHA-1.
  missing.sha1 = "";
  mirror_.add_project(1, "Wrong", 6, {wrong});
  mirror_.add_project(2, "Malformed", 6, {malformed});
  mirror_.add_project(3, "Missing", 6, {missing});

  EXPECT_EQ(install(1).error(), "Verificación de integridad SHA-1 fallida.");
  EXPECT_EQ(install(2).error(), "Hash SHA-1 esperado inválido.");
  // The first two installs may have reached the CDN, so the log is emptied to let the loop below
  // judge the third alone.
  server_.clear_requests();
  EXPECT_EQ(
      install(3).error(),
      "El archivo «missing.jar» de CurseForge no trae hash SHA-1; no se instala un archivo que no se puede "
      "verificar.");
  for (const auto& r : server_.requests()) EXPECT_NE(r.host, "edge.forgecdn.net") << "downloaded unchecked";
  EXPECT_TRUE(names_in("mods").empty());
}

TEST_F(CurseForgeInstall, FileNamesStayPlainNamesInTheirFolder) {
  // Three rules give three texts here. "sub/inner.jar" is a harmless relative path but no plain
  // name; ".." is refused as a segment; a backslash or a colon is refused as such, being a
  // separator and a drive mark on Windows. "con.jar" is refused because Windows reserves CON even
  // with an extension.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sub/inner.jar", "Nombre de archivo de CurseForge no permitido: sub/inner.jar"},
      {"../escape.jar", "Segmento de ruta no permitido: ../escape.jar"},
      {"back\\slash.jar", "Ruta relativa insegura rechazada: back\\slash.jar"},
      {"c:drive.jar", "Ruta relativa insegura rechazada: c:drive.jar"},
      {"con.jar", "Nombre reservado de sistema rechazado: con.jar"},
  };
  // A new project id for each case keeps the routes of one case from answering for another.
  std::uint64_t id = 1;
  for (const auto& [name, text] : cases) {
    mirror_.add_project(id, "P", 6, {{name, "bytes"}});
    EXPECT_EQ(install(id).error(), text);
    ++id;
  }
  EXPECT_TRUE(names_in("mods").empty());
  EXPECT_FALSE(fs::exists(data_.path() / "instances" / "escape.jar"));
}

TEST_F(CurseForgeInstall, KindsLandInTheirFoldersAsDownloaded) {
  // The dependency on project 9 is not registered anywhere, so the install could not succeed if
  // worlds followed dependencies. The space in the name is served as %20 but must be a space again
  // on disk.
  mirror_.add_project(1, "World", 17, {{"Sky Island.zip", "PK\x03\x04 world archive", {{9, 3}}}});
  mirror_.add_project(2, "Pack", 12, {{"pack.zip", "PK pack"}});
  mirror_.add_project(3, "Shader", 6552, {{"shader.zip", "shader"}});
  mirror_.add_project(4, "Data", 6945, {{"data.zip", "data"}});
  mirror_.add_project(5, "Modpack", 4471, {{"pack.zip", "modpack"}});
  mirror_.add_project(6, "Mod", std::nullopt, {{"mod.jar", "mod"}});

  auto world = install(1, "1.20.1", "Vanilla");
  ASSERT_TRUE(world.ok()) << world.error();
  EXPECT_EQ(world->files_installed, 1u);  // dependencies are a mod's only
  // The archive is saved as it came, byte for byte, and is not unpacked into saves.
  EXPECT_EQ(read_file(folder("saves") / "Sky Island.zip"), "PK\x03\x04 world archive");

  server_.clear_requests();
  auto pack = install(2, "1.20.1", "Vanilla");
  ASSERT_TRUE(pack.ok()) << pack.error();
  EXPECT_EQ(pack->message, "Instalado desde CurseForge (1 archivos verificados).");
  EXPECT_EQ(mirror_.file_list_requests(), std::vector<std::string>{"2"});
  for (const auto& r : server_.requests())
    if (r.path.ends_with("/files")) {
      // The exact match proves that no loader type is sent for a resource pack; with one, a pack
      // could be filtered out by a loader it does not depend on.
      EXPECT_EQ(r.query, "gameVersion=1.20.1&pageSize=10");
    }
  EXPECT_TRUE(fs::exists(folder("resourcepacks") / "pack.zip"));
  // An empty loader, and "fabric" on a Forge instance just below, make no difference to kinds that
  // are not mods.
  ASSERT_TRUE(install(3, "1.20.1", "").ok());
  EXPECT_TRUE(fs::exists(folder("shaderpacks") / "shader.zip"));
  ASSERT_TRUE(install(4, "1.20.1", "fabric").ok());
  EXPECT_TRUE(fs::exists(folder("datapacks") / "data.zip"));

  EXPECT_EQ(install(5).error(), "Usa install_curseforge_modpack para instalar modpacks automáticamente.");
  server_.clear_requests();
  // The project has no class id and is treated as a mod. The refusal goes by the loader argument,
  // since the instance itself is Forge, and it comes before the file list is asked for.
  EXPECT_EQ(install(6, "1.20.1", "Vanilla").error(),
            "Esta instancia es Vanilla y necesita Fabric, Forge, NeoForge o Quilt para instalar mods.");
  EXPECT_TRUE(mirror_.file_list_requests().empty());
  // Loader names are accepted in any case, so "FORGE" works like "forge".
  ASSERT_TRUE(install(6, "1.20.1", "FORGE").ok());
  EXPECT_TRUE(fs::exists(folder("mods") / "mod.jar"));
}

TEST_F(CurseForgeInstall, NoFittingFileAndFilesInTheWay) {
  mirror_.add_project(1, "Empty", 6, {});
  // The text repeats the version and the loader as the caller wrote them.
  EXPECT_EQ(install(1, "1.20.1", "Fabric").error(),
            "No existe una versión en CurseForge compatible con Minecraft 1.20.1 (Fabric).");

  // A folder, then a different file where the new one must go: nothing at all is moved in.
  mirror_.add_project(2, "Blocked", 6, {{"blocked.jar", "new", {{3, 3}}}});
  mirror_.add_project(3, "Dependency", 6, {{"dep.jar", "dep"}});
  // The folder holds something, so it could not simply be replaced by a file. The unchanged names
  // afterwards show that dep.jar, which had no conflict of its own, was held back too.
  fs::create_directories(folder("mods") / "blocked.jar" / "inside");
  EXPECT_EQ(install(2).error(), "Conflicto de destino en mods/blocked.jar");
  EXPECT_EQ(names_in("mods"), (std::vector<std::string>{"blocked.jar", "inside"}));

  // A file of the same name with other bytes is replaced and counted.
  fs::remove_all(folder("mods") / "blocked.jar");
  // Removing blocked.jar left the mods folder in place, which this stream needs, as it does not
  // create folders. The temporary stream is closed at the end of the statement, before install
  // reads the file.
  std::ofstream(folder("mods") / "blocked.jar") << "old";
  auto replaced = install(2);
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(replaced->message, "Instalado desde CurseForge (2 archivos verificados).");
  EXPECT_EQ(read_file(folder("mods") / "blocked.jar"), "new");
  EXPECT_EQ(names_in("mods"), (std::vector<std::string>{"blocked.jar", "dep.jar"}));

  // Installed again, every verified file is counted, those already in place too.
  auto again = install(2);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->files_installed, 2u);
  EXPECT_EQ(again->message, "Instalado desde CurseForge (2 archivos verificados).");
  EXPECT_EQ(names_in("mods"), (std::vector<std::string>{"blocked.jar", "dep.jar"}));
  expect_no_staging();
}

// The root file is fine and fetched first; the failure comes with its dependency. Nothing of the
// run may reach the instance.
TEST_F(CurseForgeInstall, AFailureOnALaterFileLeavesTheInstanceAsItWas) {
  MirrorFile no_sha1{"dep.jar", "dep"};
  no_sha1.sha1 = "";
  MirrorFile wrong_sha1{"dep.jar", "dep"};
  wrong_sha1.sha1 = std::string(40, 'b');
  MirrorFile unreachable{"gone.jar", "dep"};
  MirrorFile same_name{"root.jar", "other bytes"};
  const struct {
    MirrorFile dependency;
    bool on_the_cdn;
    std::string error;
  } cases[] = {
      {no_sha1, true,
       "El archivo «dep.jar» de CurseForge no trae hash SHA-1; no se instala un archivo que no se puede "
       "verificar."},
      {wrong_sha1, true, "Verificación de integridad SHA-1 fallida."},
      {unreachable, false, "CurseForge CDN devolvió HTTP 404 Not Found al descargar archivo."},
      {same_name, true, "Conflicto de destino en mods/root.jar"},
  };
  // Projects 1 and 2 are registered anew in each round, so the routes of the last round are
  // overwritten and the same ids can serve every case.
  for (const auto& c : cases) {
    mirror_.add_project(1, "Root", 6, {{"root.jar", "root", {{2, 3}}}});
    mirror_.add_project(2, "Dependency", 6, {c.dependency});
    // The mirror numbers files from id * 100, so the first file of project 2 is 200. This must
    // follow add_project, which has just registered a good answer for the same path.
    if (!c.on_the_cdn)
      server_.add("/files/200/gone.jar", test::FixtureResponse::status_only(404), "", "edge.forgecdn.net");
    // In the last case both files are sound but claim mods/root.jar with different bytes, so the
    // conflict lies within the run and not with something already in the instance.
    EXPECT_EQ(install(1).error(), c.error);
    EXPECT_TRUE(names_in("mods").empty()) << c.error;
    expect_no_staging();
    EXPECT_TRUE(state_.installing_instances.empty());
  }
}

// The instance was deleted: no folder is made for it, and nothing is asked of CurseForge.
TEST_F(CurseForgeInstall, InstanceWhoseRecordIsGone) {
  mirror_.add_project(1, "Mod", 6, {{"mod.jar", "mod"}});
  fs::remove_all(data_.path() / "instances" / instance_);
  EXPECT_EQ(install(1).error(), "La instancia no existe en disco.");
  EXPECT_FALSE(fs::exists(data_.path() / "instances" / instance_));
  // A count of zero shows that the record on disk is checked before the first request goes out.
  EXPECT_EQ(server_.request_count(), 0u);
  expect_no_staging();
  EXPECT_TRUE(state_.installing_instances.empty());
}

TEST_F(CurseForgeInstall, OneInstallationPerInstance) {
  mirror_.add_project(1, "Mod", 6, {{"mod.jar", "mod"}});
  const instances::InstanceId id = *instances::InstanceId::check(instance_);
  // Takes the mark by hand to stand for a running installation. The busy text given here is the
  // Modrinth one, so the mark is shared by both sources and not kept for each.
  ASSERT_TRUE(content::begin_content_install(state_, id, content::kModrinthInstallBusy).ok());
  EXPECT_EQ(install(1).error(), "Ya hay otra instalación en curso en esta instancia.");
  EXPECT_EQ(state_.installing_instances.count(instance_), 1u);  // the running one keeps its mark
  // Without this release the last install of the test would be refused as well.
  content::end_content_install(state_, id);

  // Called directly because the helper passes instance_ and leaves no way to give a malformed id.
  EXPECT_EQ(install_cf_project_into_instance(app_, state_, 1, "not-a-uuid", "1.20.1", "forge").error(),
            "ID de instancia inválido.");
  ASSERT_TRUE(install(1).ok());
  EXPECT_TRUE(state_.installing_instances.empty());
}

}  // namespace

}  // namespace install_test
