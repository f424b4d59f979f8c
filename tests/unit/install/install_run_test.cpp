// The installation run with a fake installer in the install state: its checks, the record step
// and the one final event.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <future>
#include <new>
#include <optional>

#include "install/install_run.h"
#include "install/progress.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/store.h"
#include "platform/uuid.h"
#include "support/event_recorder.h"
#include "support/temp_dir.h"

namespace install_run_test {

using namespace quarn;
using namespace quarn::install;
using quarn::instances::CreateInstancePayload;
using quarn::instances::Instance;
using quarn::instances::Loader;
using quarn::instances::UpdateInstancePayload;
namespace fs = std::filesystem;

namespace {

// A data directory, the instances state and an event recorder of one test.
struct Env {
  // Declared first because app is built from its path; members are destroyed in reverse order, so
  // the directory outlives the other two.
  test::TempDir dir;
  test::EventRecorder app{dir.path()};
  instances::InstanceState state;

  fs::path root() const { return dir.path() / "instances"; }
};

// An install state whose installer records its calls and answers as `behaviour` says.
struct FakeInstaller {
  // One entry per call that got past the run's checks; empty means the run was refused or had no
  // installer to call.
  std::vector<GameInstallRequest> calls;
  // May stay empty, which means success. It is looked up at each call, so a test can set it after
  // construction.
  std::function<Result<std::string>(framework::AppHandle&, const GameInstallRequest&)> behaviour;
  // The lambda holds a pointer to this object, so a FakeInstaller must not be copied or moved once
  // built.
  InstallState install{[this](framework::AppHandle& app, NativesLocks&, const GameInstallRequest& r) {
    calls.push_back(r);
    // Sent before the behaviour runs, so a run that reaches the fake has one event before its
    // final one. That is why the tests below expect two events in all, even when the behaviour
    // fails or throws.
    app.emit("install-progress", {{"status", "installing"}, {"percent", 50}});
    return behaviour ? behaviour(app, r)
                     : Result<std::string>("Instancia " + r.instance_id.text() +
                                           " instalada y verificada (SHA-1).");
  }};

  // Passes the texts on untouched, so trimming, checking and reading the loader's name all happen
  // in the code under test. The default loader is the one create gives its record.
  Result<std::string> run(Env& env, const std::string& id, const std::string& version,
                          const std::string& loader = "Fabric",
                          const std::optional<std::string>& loader_version = std::nullopt,
                          const std::optional<std::string>& java_path = std::nullopt) {
    return install_instance_from_texts(env.app, env.state, install, id, version, loader, loader_version,
                                       java_path);
  }
};

// Puts a 1.20.1 Fabric instance on disk, not yet installed. Tests that expect it to be marked ask
// the run for the same version and loader, because a record that differs from what was installed
// stays unmarked.
Instance create(Env& env) {
  CreateInstancePayload p;
  p.name = "x";
  p.version = "1.20.1";
  p.loader = Loader::Fabric;
  return *instances::create_instance_on_disk(env.app, env.state, p);
}

// The payload of the run's last install-progress event.
nlohmann::json final_event(const std::string& id, const char* status, const char* phase, int percent,
                           nlohmann::json error) {
  // Tests compare the whole payload with this, so a missing or extra key fails as well as a wrong
  // value.
  return {{"instanceId", id},   {"status", status},  {"phase", phase},
          {"percent", percent}, {"currentFile", ""}, {"error", std::move(error)}};
}

// Reads the record back from its folder without going through env.state, so the tests see what was
// really saved.
Instance load(const Env& env, const std::string& id) {
  return *instances::load_instance(env.root() / id);
}

TEST(InstallRun, RefusedInputsEmitNothing) {
  FakeInstaller fake;
  Env env;
  const std::string id = platform::new_uuid_v4();
  std::string upper = id;
  // toupper is undefined for negative values, hence the step through unsigned char. The result is
  // the same UUID in capitals, which is refused with a different message from a text that is no
  // UUID at all.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The loader comes last with a valid default, so the rows about ids and versions can leave it
  // out and fail for their own reason only.
  struct Case {
    std::string id, version, error;
    std::string loader = "Fabric";
  };
  // The "nope" row has a bad id and an empty version and expects the id's error, so the id is
  // checked first. The row "Fabric " shows that a loader's name is not trimmed, although the
  // spaces around a version are.
  const std::vector<Case> cases = {
      {upper, "1.20.1", "Formato de UUID de instancia inválido."},
      // A loader none of ours is refused before anything starts, named as given in lower case.
      {id, "1.20.1", "Cargador de mods no soportado: banana", "Banana"},
      {id, "1.20.1", "Cargador de mods no soportado: fabric ", "Fabric "},
      {"nope", "", "ID de instancia inválido."},
      {id, "", "Versión de Minecraft inválida."},
      {id, "   ", "Versión de Minecraft inválida."},
      {id, std::string(61, 'a'), "Versión de Minecraft inválida."},
      {id, "1.20 1", "Versión de Minecraft inválida."},
      {id, "1.20+1", "Versión de Minecraft inválida."},
      {id, "1/20", "Versión de Minecraft inválida."},
      {id, "1.20ñ", "Versión de Minecraft inválida."},
  };
  for (const auto& c : cases) {
    auto r = fake.run(env, c.id, c.version, c.loader, std::nullopt, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error) << c.id << " " << c.version << " " << c.loader;
  }
  // A refusal comes before the run starts: its error is only in the result, with no event for a
  // listener to show.
  EXPECT_TRUE(env.app.events().empty());
  EXPECT_TRUE(fake.calls.empty());
}

TEST(InstallRun, SuccessMarksTheRecordThenSendsOneFinalEvent) {
  FakeInstaller fake;
  Env env;
  const Instance created = create(env);
  // The spaces around the version and the lower-case loader are deliberate: the installer must
  // receive "1.20.1" and Loader::Fabric.
  auto r = fake.run(env, created.id, " 1.20.1 ", "fabric", std::string("0.15.0"), std::string("/j"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Instancia " + created.id + " instalada y verificada (SHA-1).");
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].version, "1.20.1");
  EXPECT_EQ(fake.calls[0].loader, Loader::Fabric);
  EXPECT_EQ(fake.calls[0].loader_version, "0.15.0");
  EXPECT_EQ(fake.calls[0].java_path, "/j");

  auto events = env.app.events_named("install-progress");
  // One event from the fake and one from the run; a second final event would make three.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().payload, final_event(created.id, "installed", "Instalado", 100, nullptr));
  Instance marked = load(env, created.id);
  EXPECT_TRUE(marked.installed);
  // Only the flag differs from the created record, so the comparison shows that marking changes no
  // other field.
  Instance expected = created;
  expected.installed = true;
  EXPECT_EQ(marked, expected);
}

TEST(InstallRun, FailureSendsTheErrorAndLeavesTheRecord) {
  FakeInstaller fake;
  fake.behaviour = [](framework::AppHandle&, const GameInstallRequest&) -> Result<std::string> {
    // The installer's text must reach both the result and the event unchanged, its bracketed mark
    // included.
    return fail("[JAVA_REQUIRED:17] Se necesita Java 17.");
  };
  Env env;
  const Instance created = create(env);
  // Marks the instance installed beforehand, so that a failed run has something it could wrongly
  // clear.
  ASSERT_TRUE(instances::modify_instance(env.app, env.state, *instances::InstanceId::check(created.id),
                                         [](Instance& i) -> Result<void> {
                                           i.installed = true;
                                           return {};
                                         })
                  .ok());
  auto r = fake.run(env, created.id, "1.20.1", "Fabric", std::nullopt, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "[JAVA_REQUIRED:17] Se necesita Java 17.");
  auto events = env.app.events_named("install-progress");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().payload, final_event(created.id, "error", "Error de instalación", 0, r.error()));
  EXPECT_TRUE(load(env, created.id).installed);  // a failed reinstall keeps it installed
}

TEST(InstallRun, AThrownFaultEndsAsTheErrorEvent) {
  // The thrower is a plain function, so each row can throw its own type, even an int that is no
  // std::exception.
  struct Case {
    const char* label;
    std::function<void()> thrower;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a system error",
       [] {
         throw std::filesystem::filesystem_error("x", std::make_error_code(std::errc::no_space_on_device));
       },
       "Error interno durante la instalación: no queda espacio en el disco"},
      {"a library's fault", [] { throw std::runtime_error("map::at"); },
       "Error interno durante la instalación: fallo interno inesperado"},
      {"anything else", [] { throw 7; }, "Error interno durante la instalación."},
      {"allocation", [] { throw std::bad_alloc(); }, "Memoria insuficiente durante la instalación."},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so the event count starts from zero and no record is left over
    // from the row before.
    FakeInstaller fake;
    fake.behaviour = [&](framework::AppHandle&, const GameInstallRequest&) -> Result<std::string> {
      // Throws in the middle of the run, after the fake's event; the exception must end as a
      // failed result and not leave run.
      c.thrower();
      return std::string("unreachable");
    };
    Env env;
    const Instance created = create(env);
    auto r = fake.run(env, created.id, "1.20.1", "Fabric", std::nullopt, std::nullopt);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.error) << c.label;
    auto events = env.app.events_named("install-progress");
    ASSERT_EQ(events.size(), 2u) << c.label;
    EXPECT_EQ(events.back().payload["status"], "error") << c.label;
    EXPECT_EQ(events.back().payload["error"], c.error) << c.label;
    EXPECT_FALSE(load(env, created.id).installed) << c.label;
  }
}

TEST(InstallRun, WithoutInstallerAnswersAClearError) {
  FakeInstaller fake;
  // The fake's 50 percent event goes away with the installer, so the single event counted below
  // comes from the run itself.
  fake.install.installer = nullptr;
  Env env;
  const Instance created = create(env);
  auto r = fake.run(env, created.id, "1.20.1", "Vanilla", std::nullopt, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kInstallerMissing);
  ASSERT_EQ(env.app.events_named("install-progress").size(), 1u);
  EXPECT_FALSE(load(env, created.id).installed);
}

TEST(InstallRun, MissingRecordStillEndsInstalledAndCreatesNothing) {
  FakeInstaller fake;
  Env env;
  // A well-formed id passes the checks although no instance with it was created.
  const std::string id = platform::new_uuid_v4();
  // Only the run lies between the start and end of the capture, so the line count below is about
  // its output alone.
  testing::internal::CaptureStderr();
  auto r = fake.run(env, id, "1.20.1", "Vanilla", std::nullopt, std::nullopt);
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error();
  // The record step's failure changes nothing, but it is not passed over in silence.
  EXPECT_NE(logged.find("instancia " + id + " no marcada como instalada: "), std::string::npos) << logged;
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  auto events = env.app.events_named("install-progress");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().payload["status"], "installed");
  // The record step may change a record that exists but must not make one for an instance that
  // does not.
  EXPECT_FALSE(fs::exists(env.root() / id / "instance.json"));
}

// An edit made while the installer runs survives, and an instance whose version or loader
// changed meanwhile is not marked installed.
TEST(InstallRun, EditsDuringTheInstallationAreNotLost) {
  // Each edit happens between the run's start and its record step. Name and memory do not affect
  // what was installed, so the flag is set on top of them; a new version, loader or loader version
  // means the files no longer match the record, so it is not.
  struct Case {
    const char* label;
    std::function<void(UpdateInstancePayload&)> edit;
    bool installed_after;
  };
  const std::vector<Case> cases = {
      {"rename", [](auto& p) { p.name = "Renombrada"; }, true},
      {"memory", [](auto& p) { p.memory_mb = 8192; }, true},
      {"new version", [](auto& p) { p.version = "1.21"; }, false},
      {"new loader", [](auto& p) { p.loader = Loader::Quilt; }, false},
      {"new loader version", [](auto& p) { p.loader_version = "0.16.0"; }, false},
  };
  for (const auto& c : cases) {
    FakeInstaller fake;
    Env env;
    const Instance created = create(env);
    fake.behaviour = [&](framework::AppHandle& app, const GameInstallRequest&) -> Result<std::string> {
      // The edit's get below waits for the other thread, so the change is complete before the
      // installer answers and the record step begins. The run must therefore hold nothing during
      // the installation that an edit has to wait for, or this would never return.
      UpdateInstancePayload p;
      p.id = created.id;
      c.edit(p);
      // The edit runs on another thread, as a concurrent command would.
      auto edited =
          std::async(std::launch::async, [&] {
            return instances::update_instance(app, env.state, *instances::InstanceId::check(p.id), p);
          }).get();
      EXPECT_TRUE(edited.ok()) << c.label;
      return std::string("ok");
    };
    ASSERT_TRUE(fake.run(env, created.id, "1.20.1", "Fabric", std::nullopt, std::nullopt).ok());
    Instance after = load(env, created.id);
    EXPECT_EQ(after.installed, c.installed_after) << c.label;
    if (std::string(c.label) == "rename") {
      EXPECT_EQ(after.name, "Renombrada");
    }
    if (std::string(c.label) == "memory") {
      EXPECT_EQ(after.memory_mb, 8192u);
    }
    // The final event tells that the installation worked, so it says installed even where the
    // record was left unmarked.
    EXPECT_EQ(env.app.events_named("install-progress").back().payload["status"], "installed") << c.label;
  }
}

TEST(InstallRun, InstancesChangedCarriesNull) {
  Env env;
  instances::emit_instances_changed(env.app);
  instances::emit_instances_changed(env.app);
  auto events = env.app.events_named("instances-changed");
  // Two calls give two events: they are not merged into one.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].payload.is_null());
  // A percent past the end is held there: 250 goes in and 100 is sent.
  report_install_progress(env.app, "i", framework::OperationStatus::Working, "Fase", 250, "f.jar");
  EXPECT_EQ(env.app.events_named("install-progress").back().payload["percent"], 100);
}

// Keeps files written by this process below `bytes` for its lifetime (writes past it fail with
// EFBIG instead of ending the process), as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Comes before the limit is set: the default action of SIGXFSZ ends the process, and only with
    // the signal ignored does the write return an error.
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Lowers only the soft limit. The hard one stays as it was, so the destructor may raise the
    // soft limit again without special rights. The limit holds for the whole process, not just
    // this thread.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    // Lifted before the signal's handler is restored, so that no write can meet the limit while
    // the default action is back.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }

 private:
  rlimit previous_{};
  void (*previous_signal_)(int) = nullptr;
};

TEST(InstallRun, ARecordThatCannotBeSavedEndsTheRunInError) {
  FakeInstaller fake;
  Env env;
  const Instance created = create(env);
  // Optional, so that the limit can start after create has written its record and end before the
  // checks read it back.
  std::optional<FileSizeLimit> full_disk;
  fake.behaviour = [&](framework::AppHandle&, const GameInstallRequest&) -> Result<std::string> {
    // The record is longer than 16 bytes, so writing it fails.
    full_disk.emplace(16);  // the record step runs next
    return std::string("Instancia instalada.");
  };
  auto r = fake.run(env, created.id, "1.20.1");
  full_disk.reset();
  ASSERT_FALSE(r.ok());
  // rfind from position 0 asks whether the text begins this way; the reason that follows is left
  // open.
  EXPECT_EQ(r.error().rfind("No se pudo escribir archivo temporal de instancia: ", 0), 0u) << r.error();
  auto events = env.app.events_named("install-progress");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().payload["status"], "error");
  EXPECT_EQ(events.back().payload["percent"], 0);
  EXPECT_EQ(events.back().payload["error"], r.error());
  EXPECT_FALSE(load(env, created.id).installed);
  // The write failed on the temporary file, so the earlier record must still be there, whole and
  // unchanged.
  EXPECT_EQ(load(env, created.id), created);
}

}  // namespace

}  // namespace install_run_test
