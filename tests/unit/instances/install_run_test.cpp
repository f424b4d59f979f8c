/*
 * Drives install_instance_and_mark with a fake installer and checks three results together: the
 * returned text, the install-progress events and the installed flag in instance.json. The usual
 * path is a check of the inputs, the installer call, marking the record, and a final event saying
 * installed or error. The installer is a process-wide hook, so a test that needs one keeps a
 * FakeInstaller alive for the whole call, and the test without one clears the hook first. Each
 * InstancesEnv brings its own data directory and event list, so event counts start from zero.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "helpers.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/install_run.h"
#include "instances/store.h"
#include "platform/uuid.h"

using namespace quarn;
using namespace quarn::instances;
namespace fs = std::filesystem;

namespace {

// Sets a fake installer for one test and removes it afterwards.
struct FakeInstaller {
  // Requests in the order they arrived, as the installer saw them after the inputs were checked
  // and trimmed.
  std::vector<GameInstallRequest> calls;
  // Replaces the default success answer when set; it may also throw, or edit the instance before
  // it returns.
  std::function<Result<std::string>(framework::AppHandle&, const GameInstallRequest&)> behaviour;

  // The hook keeps a pointer to this object, so the object must stay in place until its destructor
  // clears the hook.
  FakeInstaller() {
    set_game_installer([this](framework::AppHandle& app, const GameInstallRequest& r) {
      // The request is recorded and one progress event sent before `behaviour` runs, even if that
      // fails or throws. Tests that reach the installer therefore expect two events: this one and
      // the final one.
      calls.push_back(r);
      app.emit("install-progress", {{"status", "installing"}, {"percent", 50}});
      return behaviour
                 ? behaviour(app, r)
                 : Result<std::string>("Instancia " + r.instance_id + " instalada y verificada (SHA-1).");
    });
  }
  ~FakeInstaller() { set_game_installer({}); }
};

// The record the other tests start from: Fabric on 1.20.1, with no loader version given. Edits are
// judged as changes against these values.
Instance create(test::InstancesEnv& env) {
  CreateInstancePayload p;
  p.name = "x";
  p.version = "1.20.1";
  p.loader = Loader::Fabric;
  return *create_instance_on_disk(env.app, env.state, p);
}

TEST(InstallRun, RefusedInputsEmitNothing) {
  FakeInstaller fake;
  test::InstancesEnv env;
  const std::string id = platform::new_uuid_v4();
  std::string upper = id;
  // std::toupper is defined only for unsigned char values and EOF, hence the inner cast.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string id, version, error;
  };
  // The row with both a bad ID and an empty version expects the ID error, which fixes the order of
  // the checks. Version faults share one message here, unlike validate_minecraft_version, which
  // tells a missing or overlong version from a forbidden character.
  const std::vector<Case> cases = {
      {upper, "1.20.1", "Formato de UUID de instancia inválido."},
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
    auto r =
        install_instance_and_mark(env.app, env.state, c.id, c.version, "Fabric", std::nullopt, std::nullopt);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error) << c.id << " " << c.version;
  }
  // One environment serves all rows, so a single event or installer call from any of them fails
  // here. A refused input is reported by the return value alone.
  EXPECT_TRUE(env.app.events().empty());
  EXPECT_TRUE(fake.calls.empty());
}

TEST(InstallRun, SuccessMarksTheRecordThenSendsOneFinalEvent) {
  FakeInstaller fake;
  test::InstancesEnv env;
  const Instance created = create(env);
  auto r = install_instance_and_mark(env.app, env.state, created.id, " 1.20.1 ", "fabric",
                                     std::string("0.15.0"), std::string("/j"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, "Instancia " + created.id + " instalada y verificada (SHA-1).");
  ASSERT_EQ(fake.calls.size(), 1u);
  // The blanks around the version are gone, while the lower-case loader name is passed on as
  // typed.
  EXPECT_EQ(fake.calls[0].version, "1.20.1");
  EXPECT_EQ(fake.calls[0].loader, "fabric");
  EXPECT_EQ(fake.calls[0].loader_version, "0.15.0");
  EXPECT_EQ(fake.calls[0].java_path, "/j");

  auto events = env.app.events_named("install-progress");
  ASSERT_EQ(events.size(), 2u);
  // The payload is compared whole, so an extra or missing key fails too; on success `error` must
  // be present and null.
  EXPECT_EQ(events.back().payload, nlohmann::json({{"instanceId", created.id},
                                                   {"status", "installed"},
                                                   {"phase", "Instalado"},
                                                   {"percent", 100},
                                                   {"currentFile", ""},
                                                   {"error", nullptr}}));
  Instance marked = *load_instance(env.root() / created.id);
  EXPECT_TRUE(marked.installed);
  // Comparing the full record shows that marking changes the flag and nothing else. The loader
  // version 0.15.0 from the request, for one, is not written into it.
  Instance expected = created;
  expected.installed = true;
  EXPECT_EQ(marked, expected);
}

TEST(InstallRun, FailureSendsTheErrorAndLeavesTheRecord) {
  FakeInstaller fake;
  fake.behaviour = [](framework::AppHandle&, const GameInstallRequest&) -> Result<std::string> {
    return fail("[JAVA_REQUIRED:17] Se necesita Java 17.");
  };
  test::InstancesEnv env;
  const Instance created = create(env);
  // The record is marked installed beforehand; otherwise the last check could not tell a flag left
  // alone from one that was never set.
  ASSERT_TRUE(modify_instance(env.app, env.state, created.id, [](Instance& i) { i.installed = true; }).ok());
  auto r = install_instance_and_mark(env.app, env.state, created.id, "1.20.1", "Fabric", std::nullopt,
                                     std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "[JAVA_REQUIRED:17] Se necesita Java 17.");
  auto events = env.app.events_named("install-progress");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().payload, nlohmann::json({{"instanceId", created.id},
                                                   {"status", "error"},
                                                   {"phase", "Error de instalación"},
                                                   {"percent", 0},
                                                   {"currentFile", ""},
                                                   {"error", r.error()}}));
  EXPECT_TRUE(load_instance(env.root() / created.id)->installed);  // a failed reinstall keeps it installed
}

TEST(InstallRun, AThrownFaultEndsAsTheErrorEvent) {
  struct Case {
    const char* label;
    std::function<void()> thrower;
    std::string error;
  };
  // The int is not a std::exception, so only a catch-all handler can stop it, and with no what()
  // to quote the message ends without a detail.
  const std::vector<Case> cases = {
      {"standard exception", [] { throw std::runtime_error("sin memoria"); },
       "Error interno durante la instalación: sin memoria"},
      {"anything else", [] { throw 7; }, "Error interno durante la instalación."},
  };
  for (const auto& c : cases) {
    FakeInstaller fake;
    fake.behaviour = [&](framework::AppHandle&, const GameInstallRequest&) -> Result<std::string> {
      // Always throws, so the return below only satisfies the lambda's return type. The exception
      // must be turned into a Result inside install_instance_and_mark; if it escaped, the test
      // would fail before its checks.
      c.thrower();
      return std::string("unreachable");
    };
    test::InstancesEnv env;
    const Instance created = create(env);
    auto r = install_instance_and_mark(env.app, env.state, created.id, "1.20.1", "Fabric", std::nullopt,
                                       std::nullopt);
    ASSERT_FALSE(r.ok()) << c.label;
    EXPECT_EQ(r.error(), c.error) << c.label;
    auto events = env.app.events_named("install-progress");
    ASSERT_EQ(events.size(), 2u) << c.label;
    EXPECT_EQ(events.back().payload["status"], "error") << c.label;
    EXPECT_EQ(events.back().payload["error"], c.error) << c.label;
    EXPECT_FALSE(load_instance(env.root() / created.id)->installed) << c.label;
  }
}

TEST(InstallRun, WithoutInstallerAnswersAClearError) {
  // Clears the hook explicitly, so the outcome does not depend on which tests ran earlier in the
  // process.
  set_game_installer({});
  test::InstancesEnv env;
  const Instance created = create(env);
  auto r = install_instance_and_mark(env.app, env.state, created.id, "1.20.1", "Vanilla", std::nullopt,
                                     std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kInstallerMissing);
  // One event rather than two, because there is no installer to send its own progress.
  ASSERT_EQ(env.app.events_named("install-progress").size(), 1u);
  EXPECT_FALSE(load_instance(env.root() / created.id)->installed);
}

TEST(InstallRun, MissingRecordStillEndsInstalledAndCreatesNothing) {
  FakeInstaller fake;
  test::InstancesEnv env;
  // A well-formed ID with no folder behind it: it passes the input check, and only the marking
  // step finds nothing to change.
  const std::string id = platform::new_uuid_v4();
  auto r = install_instance_and_mark(env.app, env.state, id, "1.20.1", "Vanilla", std::nullopt, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  auto events = env.app.events_named("install-progress");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().payload["status"], "installed");
  EXPECT_FALSE(fs::exists(env.root() / id / "instance.json"));
}

// An edit made while the installer runs survives, and an instance whose version or loader
// changed meanwhile is not marked installed.
TEST(InstallRun, EditsDuringTheInstallationAreNotLost) {
  struct Case {
    const char* label;
    std::function<void(UpdateInstancePayload&)> edit;
    // True when the edit leaves the version, loader and loader version alone, since the files just
    // installed then still match the record.
    bool installed_after;
  };
  // Name and memory have no bearing on which game files are needed. The other three rows each
  // change one value that does, so the finished installation no longer fits the record.
  const std::vector<Case> cases = {
      {"rename", [](auto& p) { p.name = "Renombrada"; }, true},
      {"memory", [](auto& p) { p.memory_mb = 8192; }, true},
      {"new version", [](auto& p) { p.version = "1.21"; }, false},
      {"new loader", [](auto& p) { p.loader = Loader::Quilt; }, false},
      {"new loader version", [](auto& p) { p.loader_version = "0.16.0"; }, false},
  };
  for (const auto& c : cases) {
    FakeInstaller fake;
    test::InstancesEnv env;
    const Instance created = create(env);
    // Running the edit from inside the installer places it between the start of the installation
    // and the marking. The get() waits for it, so the order is the same on each run. If the
    // installation held a lock that update_instance needs, the test would hang here.
    fake.behaviour = [&](framework::AppHandle& app, const GameInstallRequest&) -> Result<std::string> {
      UpdateInstancePayload p;
      p.id = created.id;
      c.edit(p);
      // The edit runs on another thread, as a concurrent command would.
      auto edited = std::async(std::launch::async, [&] { return update_instance(app, env.state, p); }).get();
      EXPECT_TRUE(edited.ok()) << c.label;
      return std::string("ok");
    };
    ASSERT_TRUE(install_instance_and_mark(env.app, env.state, created.id, "1.20.1", "Fabric", std::nullopt,
                                          std::nullopt)
                    .ok());
    Instance after = *load_instance(env.root() / created.id);
    EXPECT_EQ(after.installed, c.installed_after) << c.label;
    // Converted to std::string because == on two char pointers would compare addresses, not text.
    if (std::string(c.label) == "rename") {
      EXPECT_EQ(after.name, "Renombrada");
    }
    if (std::string(c.label) == "memory") {
      EXPECT_EQ(after.memory_mb, 8192u);
    }
    // The event reports how the installation itself went, so it says installed even in the rows
    // where the record is left unmarked.
    EXPECT_EQ(env.app.events_named("install-progress").back().payload["status"], "installed") << c.label;
  }
}

TEST(InstallRun, InstancesChangedCarriesNull) {
  test::InstancesEnv env;
  emit_instances_changed(env.app);
  emit_instances_changed(env.app);
  auto events = env.app.events_named("instances-changed");
  // Two calls give two events; repeated notices are not merged.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].payload.is_null());
  // A percentage above the range is cut to its upper end: 250 goes in and 100 is sent.
  report_install_progress(env.app, "i", "installing", "Fase", 250, "f.jar");
  EXPECT_EQ(env.app.events_named("install-progress").back().payload["percent"], 100);
}

}  // namespace
