#include "content/loader_upgrade.h"

#include "content/loader_names.h"
#include "content/modrinth_api.h"
#include "content/modrinth_install.h"
#include "install/install_run.h"
#include "instances/create.h"
#include "instances/edit.h"
#include "instances/paths.h"
#include "instances/store.h"

namespace quarn::content {

namespace {

using instances::Instance;
using instances::Loader;

std::string_view icon_for(Loader loader) {
  switch (loader) {
    case Loader::Forge:
      return "block:diamond";
    case Loader::NeoForge:
      return "block:obsidian";
    case Loader::Quilt:
      return "block:bricks";
    default:
      return "block:crafting_table";
  }
}

// The game with the instance's loader, through the installation run that every installation of
// the program takes.
Result<void> install_game(framework::AppHandle& app, const ContentStates& states, const Instance& instance,
                          const std::optional<std::string>& java_path) {
  QUARN_CHECK(install::install_instance_and_mark(
      app, states.instances, states.install, instance.id, instance.version,
      std::string(instances::loader_name(instance.loader)), instance.loader_version, java_path));
  return {};
}

Result<ContentInstallResult> install_mod_into(framework::AppHandle& app, const ContentStates& states,
                                              const std::string& project_id, const Instance& instance) {
  return install_modrinth_project(app, states.content, project_id, instance.id, instance.version,
                                  instances::loader_name(instance.loader));
}

}  // namespace

Result<ContentInstallResult> install_mod_with_loader_upgrade(
    framework::AppHandle& app, const ContentStates& states, std::string_view instance_id,
    std::string_view project_id, Loader target_loader, const std::optional<std::string>& java_path) {
  if (!is_mod_loader(target_loader))
    return fail("Selecciona un cargador de mods válido (Fabric, Forge, NeoForge o Quilt).");
  QUARN_TRY(const std::string id, instances::validate_instance_id(instance_id));
  QUARN_TRY(const std::string project, validate_modrinth_id(project_id));

  QUARN_TRY(const Instance switched,
            instances::set_instance_loader(app, states.instances, id, target_loader, std::nullopt));
  instances::emit_instances_changed(app);
  QUARN_CHECK(install_game(app, states, switched, java_path));
  instances::emit_instances_changed(app);
  return install_mod_into(app, states, project, switched);
}

Result<instances::InstanceInstallResult> create_compatible_instance_and_install_mod(
    framework::AppHandle& app, const ContentStates& states, std::string_view project_id,
    std::string_view mc_version, Loader loader, const std::optional<std::string>& java_path) {
  if (!is_mod_loader(loader)) return fail("Los mods requieren Fabric, Forge, NeoForge o Quilt.");
  QUARN_TRY(const std::string project, validate_modrinth_id(project_id));
  QUARN_CHECK(validate_minecraft_version(mc_version));

  instances::CreateInstancePayload payload;
  payload.name = std::string(instances::loader_name(loader)) + " " + std::string(mc_version);
  payload.icon = std::string(icon_for(loader));
  payload.version = std::string(mc_version);
  payload.loader = loader;
  QUARN_TRY(const Instance created,
            instances::create_instance_on_disk(app, states.instances, std::move(payload)));
  instances::emit_instances_changed(app);
  QUARN_CHECK(install_game(app, states, created, java_path));
  QUARN_TRY(const ContentInstallResult installed, install_mod_into(app, states, project, created));

  QUARN_TRY(const auto folder, instances::instance_dir(app, created.id));
  QUARN_TRY(Instance stored, instances::load_instance(folder));
  instances::emit_instances_changed(app);
  std::string message = "Instancia «" + stored.name + "» creada e instalada. " + installed.message;
  return instances::InstanceInstallResult{std::move(stored), installed.files_installed, std::move(message)};
}

}  // namespace quarn::content
