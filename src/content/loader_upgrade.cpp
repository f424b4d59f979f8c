/*
 * Brings an instance to a loader, installs the game and then a mod, each step starting only when
 * the one before succeeded. Both entry points first obtain an instance record, by switching or by
 * creating; install_game takes the version and loader from that record, and the caller's
 * install_mod receives the same one.
 */
#include "content/loader_upgrade.h"

#include "content/loader_names.h"
#include "install/install_run.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/store.h"

namespace quarn::content {

namespace {

using instances::Instance;

// The game with the instance's loader, through the installation run that every installation of
// the program takes.
Result<void> install_game(framework::AppHandle& app, const ManagedStates& states,
                          const instances::InstanceId& id, const std::filesystem::path& folder,
                          const Instance& instance, const std::optional<std::string>& java_path) {
  QUARN_CHECK(install::install_instance_and_mark(
      app, states.instances, states.install,
      install::GameInstallRequest{id, folder, instance.version, instance.loader, instance.loader_version,
                                  java_path}));
  return {};
}

}  // namespace

Result<ContentInstallResult> switch_loader_and_install_mod(
    framework::AppHandle& app, const ManagedStates& states, const instances::InstanceId& instance_id,
    const std::filesystem::path& folder, instances::Loader target_loader,
    const std::optional<std::string>& java_path, const InstallModInto& install_mod) {
  // The returned record carries the new loader, so the steps below work from it and not from what
  // the caller knew before the switch.
  QUARN_TRY(const Instance switched,
            instances::set_instance_loader(states.instances, folder, target_loader, std::nullopt));
  // Sent before the game installation, so listeners learn of the switch even when that
  // installation fails.
  instances::emit_instances_changed(app);
  QUARN_CHECK(install_game(app, states, instance_id, folder, switched, java_path));
  instances::emit_instances_changed(app);
  return install_mod(instance_id, folder, switched);
}

Result<instances::InstanceInstallResult> create_instance_and_install_mod(
    framework::AppHandle& app, const ManagedStates& states, std::string_view mc_version,
    instances::Loader loader, const std::optional<std::string>& java_path,
    const InstallModInto& install_mod) {
  instances::CreateInstancePayload payload;
  payload.name = std::string(instances::loader_name(loader)) + " " + std::string(mc_version);
  payload.icon = std::string(loader_icon(loader));
  payload.version = std::string(mc_version);
  payload.loader = loader;
  // The payload is moved away here; from now on the id, folder and record come from `made`.
  QUARN_TRY(const instances::NewInstance made,
            instances::create_announced_instance(app, states.instances, {.record = std::move(payload)}));
  QUARN_CHECK(install_game(app, states, made.id, made.folder.path(), made.record, java_path));
  QUARN_TRY(const ContentInstallResult installed, install_mod(made.id, made.folder.path(), made.record));

  // Read again because `made.record` dates from the creation, before the game and mod
  // installations ran.
  QUARN_TRY(Instance stored, instances::load_instance(made.folder));
  instances::emit_instances_changed(app);
  // Built before the return below moves `stored` away, as it needs the name.
  std::string message = "Instancia «" + stored.name + "» creada e instalada. " + installed.message;
  // The count is the mod installation's alone; game files are not added.
  return instances::InstanceInstallResult{std::move(stored), installed.files_installed, std::move(message)};
}

}  // namespace quarn::content
