#pragma once
// The installation run: every installation of a game version into an instance goes through
// install_instance_and_mark, which checks the version, has the game installer of the install state
// do the work, marks the record installed and sends the one final install-progress event. The
// command install_minecraft_instance runs it, and so do the content and modpack commands.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "framework/app_handle.h"
#include "framework/operation.h"
#include "install/install_state.h"
#include "instances/instance.h"
#include "instances/instance_state.h"
#include "instances/paths.h"

namespace quarn::install {

// Answered when the install state holds no installer.
inline constexpr const char* kInstallerMissing =
    "La instalación de versiones de Minecraft aún no está disponible en esta versión de Quarn Launcher.";

// The installation run of `request` into the instance in its folder (its version is trimmed here).
// Refuses a bad version ("Versión de Minecraft inválida.") without any event. Otherwise runs the
// installer, then on success marks the record installed and emits "installed" (percent 100), or on
// failure emits "error" (percent 0) with the failure's text. A record that cannot be read, or whose
// version or loader changed meanwhile, is left as it is (the run still ends "installed"); a record
// that cannot be saved ends the run with the save's error.
// Holds no lock while the installer works; the marking takes the instances lock.
//
// Run on its own, the request's span is the whole scale. Run inside a larger operation (a
// modpack), the span is the part of the parent's percent scale its events take, and the run sends
// no final event (FinalEvent::LeftToParent): the parent ends the whole operation with its own one.
enum class FinalEvent { Sent, LeftToParent };
Result<std::string> install_instance_and_mark(framework::AppHandle& app, instances::InstanceState& instances,
                                              InstallState& install, GameInstallRequest request,
                                              FinalEvent final_event = FinalEvent::Sent);

// The run as install_minecraft_instance asks for it, with the id and the loader as the page wrote
// them. They are read here, once, and the instance's folder located from the id: a bad id ("ID de
// instancia inválido." / "Formato de UUID de instancia inválido.") or a loader that is none of ours
// ("Cargador de mods no soportado: <the name in lower case>") is refused, like a bad version,
// before anything is installed or sent.
Result<std::string> install_instance_from_texts(framework::AppHandle& app,
                                                instances::InstanceState& instances, InstallState& install,
                                                std::string_view instance_id, const std::string& version,
                                                std::string_view loader,
                                                const std::optional<std::string>& loader_version,
                                                const std::optional<std::string>& java_path);

}  // namespace quarn::install
