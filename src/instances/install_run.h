#pragma once
// The installation run: every installation of a game version into an instance goes through
// install_instance_and_mark, which checks its inputs, has the game installer do the work, marks
// the record installed and sends the one final install-progress event.
//
// The game installer lives in the installation module. It plugs itself in from its
// register_commands:
//
//   instances::set_game_installer([](framework::AppHandle& app, const instances::GameInstallRequest& r) {
//     return install_minecraft_version(app, r.instance_id, r.version, r.loader, r.loader_version,
//     r.java_path);
//   });
//
// The command install_minecraft_instance is bound by this module and runs the installation run;
// until an installer is set, the run fails with kInstallerMissing (and its final "error" event).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/app_handle.h"
#include "instances/instance.h"
#include "instances/instance_state.h"

namespace quarn::instances {

// What the run hands to the installer; id and version are already validated (version trimmed).
struct GameInstallRequest {
  std::string instance_id;
  std::string version;
  std::string loader;  // the loader's name as the caller gave it ("Fabric", "fabric", ...)
  std::optional<std::string> loader_version;
  std::optional<std::string> java_path;
};

// Installs the game files; emits only "installing" progress; answers its message or an error text.
using GameInstaller =
    std::function<Result<std::string>(framework::AppHandle& app, const GameInstallRequest& request)>;

inline constexpr const char* kInstallerMissing =
    "La instalación de versiones de Minecraft aún no está disponible en esta versión de Quarn Launcher.";

// Sets (or with an empty function, removes) the installer. Safe from any thread.
void set_game_installer(GameInstaller installer);

struct InstallProgressPayload {
  std::string instance_id;
  std::string status;  // "installing", "installed" or "error"
  std::string phase;
  std::uint8_t percent = 0;
  std::string current_file;
  std::optional<std::string> error;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    return record<InstallProgressPayload>("InstallProgressPayload",
                                          required("instanceId", &InstallProgressPayload::instance_id),
                                          required("status", &InstallProgressPayload::status),
                                          required("phase", &InstallProgressPayload::phase),
                                          required("percent", &InstallProgressPayload::percent),
                                          required("currentFile", &InstallProgressPayload::current_file),
                                          optional("error", &InstallProgressPayload::error));
  }
};

// Emits "install-progress" with the payload.
void emit_install_progress(framework::AppHandle& app, const InstallProgressPayload& payload);

// Builds the payload (a percent above 100 becomes 100) and emits it.
void report_install_progress(framework::AppHandle& app, const std::string& instance_id,
                             const std::string& status, const std::string& phase, std::uint8_t percent,
                             const std::string& current_file,
                             const std::optional<std::string>& error = std::nullopt);

// Emits "instances-changed" with the payload null.
void emit_instances_changed(framework::AppHandle& app);

// The installation run. Refuses a bad id ("ID de instancia inválido." / "Formato de UUID de
// instancia inválido.") or version ("Versión de Minecraft inválida.") without any event.
// Otherwise runs the installer, then on success marks the record installed and emits
// "installed" (percent 100), or on failure emits "error" (percent 0) with the installer's text.
// Holds no lock while the installer works; the marking takes the instances lock.
Result<std::string> install_instance_and_mark(framework::AppHandle& app, InstanceState& state,
                                              const std::string& instance_id, const std::string& version,
                                              const std::string& loader,
                                              const std::optional<std::string>& loader_version,
                                              const std::optional<std::string>& java_path);

// The record step of the run: under the instances lock, reloads the record and stores
// `installed`. When `installed_as` is given and the record's version, loader or loader version no
// longer match it (the user changed them while the installer ran), the record is left alone
// and the answer is an error.
Result<Instance> set_instance_installed(framework::AppHandle& app, InstanceState& state,
                                        const std::string& instance_id, bool installed,
                                        const std::optional<Instance>& installed_as = std::nullopt);

}  // namespace quarn::instances
