#include "install/install_run.h"

#include <algorithm>
#include <filesystem>

#include "base/ascii.h"
#include "base/log.h"
#include "base/text.h"
#include "install/install_phases.h"
#include "install/progress.h"
#include "instances/edit.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "instances/unfinished_pack.h"
#include "instances/validation.h"

namespace quarn::install {

namespace {

// Same files on disk: what the installer installed still matches the record.
bool same_installation(const instances::Instance& a, const instances::Instance& b) {
  return a.version == b.version && a.loader == b.loader && a.loader_version == b.loader_version;
}

Result<std::string> run_installer(framework::AppHandle& app, InstallState& install,
                                  const GameInstallRequest& request) {
  if (!install.installer) return fail(kInstallerMissing);
  // A fault thrown by the installer still ends the run with its one final event, and never
  // leaves the command's thread.
  return framework::catch_operation_faults(
      kInstallFaults, [&] { return install.installer(app, install.natives_locks, request); });
}

// The record step: marks the record installed when it still describes what was installed. Only
// a failed save is an error; the rest leaves the record as it is.
Result<void> mark_installed(instances::InstanceState& state, const instances::InstanceId& id,
                            const instances::InstanceFolder& folder,
                            const std::optional<instances::Instance>& installed_as) {
  bool marked = false;
  const auto mark = [&](instances::Instance& instance) -> Result<void> {
    if (installed_as && !same_installation(instance, *installed_as))
      return fail("La versión o el cargador de la instancia cambiaron durante la instalación.");
    instance.installed = true;
    marked = true;
    return {};
  };
  Result<instances::Instance> saved = instances::modify_instance_in(state, folder, mark);
  if (saved) return {};
  if (marked) return saved.take_error();
  log_ignored_error("instancia " + id.text() + " no marcada como instalada", saved.error());
  return {};
}

}  // namespace

Result<std::string> install_instance_and_mark(framework::AppHandle& app, instances::InstanceState& instances,
                                              InstallState& install, GameInstallRequest request,
                                              FinalEvent final_event) {
  // The instances' version rule, refused in the installation's own words.
  request.version = std::string(trim_unicode(request.version));
  if (instances::minecraft_version_refusal(request.version)) return fail("Versión de Minecraft inválida.");
  const instances::InstanceId& id = request.instance_id;
  // Held open for the whole run: the pack's marks, the record and the pack's list are reached
  // through it alone, and a link standing in the folder's place is refused as by any command.
  QUARN_TRY(const instances::InstanceFolder folder,
            instances::InstanceFolder::open_refusing_link(request.folder));

  // What the record says before the installer starts; marking waits for a record that still says so.
  // Half a modpack is never installed as a game.
  QUARN_CHECK(instances::refuse_unfinished_pack(folder));
  std::optional<instances::Instance> before;
  if (auto loaded = instances::load_instance(folder)) before = std::move(loaded).value();

  request.folder_fd = folder.fd();
  Result<std::string> outcome = run_installer(app, install, request);
  if (outcome) {
    if (auto marked = mark_installed(instances, id, folder, before); !marked) outcome = marked.take_error();
  }
  // The pack was whole when its game went in; from here its files are the user's.
  if (outcome) instances::forget_pack_files(folder);
  if (final_event == FinalEvent::Sent)
    report_install_end(install_reporter(app, id.text()),
                       outcome ? std::nullopt : std::optional(outcome.error()));
  return outcome;
}

Result<std::string> install_instance_from_texts(framework::AppHandle& app,
                                                instances::InstanceState& instances, InstallState& install,
                                                std::string_view instance_id, const std::string& version,
                                                std::string_view loader,
                                                const std::optional<std::string>& loader_version,
                                                const std::optional<std::string>& java_path) {
  QUARN_TRY(const instances::InstanceId id, instances::InstanceId::check(instance_id));
  const std::optional<instances::Loader> known = instances::loader_from_name(loader);
  if (!known) return fail("Cargador de mods no soportado: " + ascii_lowercase(loader));
  QUARN_TRY(std::filesystem::path folder, instances::instance_dir(app, id));
  return install_instance_and_mark(
      app, instances, install,
      GameInstallRequest{id, std::move(folder), version, *known, loader_version, java_path});
}

}  // namespace quarn::install
