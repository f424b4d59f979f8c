/*
 * Runs a game installation for one instance through a replaceable installer callback, and tells
 * the interface how it went. A run checks the id and version, notes what the instance's record
 * says, calls the installer with no lock of this code held, then marks the record installed if it
 * still describes the same game, and sends a closing event. The callback is shared by the whole
 * process under its own mutex, while record changes made here take the state's instances lock.
 */
#include "instances/install_run.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "base/text.h"
#include "instances/paths.h"
#include "instances/store.h"

namespace quarn::instances {

namespace {

std::mutex g_installer_mutex;
GameInstaller g_installer;

// Hands out a copy, so the mutex is held only while copying and not for the length of an
// installation; a run under way keeps its installer even if another is set meanwhile.
GameInstaller current_installer() {
  std::lock_guard lock(g_installer_mutex);
  return g_installer;
}

// Only ASCII passes: every byte of a multi-byte UTF-8 character falls outside these ranges.
bool is_version_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// Same files on disk: what the installer installed still matches the record.
bool same_installation(const Instance& a, const Instance& b) {
  return a.version == b.version && a.loader == b.loader && a.loader_version == b.loader_version;
}

}  // namespace

void set_game_installer(GameInstaller installer) {
  std::lock_guard lock(g_installer_mutex);
  g_installer = std::move(installer);
}

void emit_install_progress(framework::AppHandle& app, const InstallProgressPayload& payload) {
  app.emit("install-progress", json::to_value(payload));
}

void report_install_progress(framework::AppHandle& app, const std::string& instance_id,
                             const std::string& status, const std::string& phase, std::uint8_t percent,
                             const std::string& current_file, const std::optional<std::string>& error) {
  // The percentage is capped, so 130 goes out as 100.
  InstallProgressPayload payload{instance_id,  status, phase, std::min<std::uint8_t>(percent, 100),
                                 current_file, error};
  emit_install_progress(app, payload);
}

void emit_instances_changed(framework::AppHandle& app) {
  app.emit("instances-changed", nullptr);
}

Result<Instance> set_instance_installed(framework::AppHandle& app, InstanceState& state,
                                        const std::string& instance_id, bool installed,
                                        const std::optional<Instance>& installed_as) {
  // Held from the load to the save, so that no other holder of this lock can change the record in
  // between and have its edit overwritten.
  std::lock_guard lock(state.instances_lock);
  auto folder = instance_dir(app, instance_id);
  if (!folder) return folder.take_error();
  auto instance = load_instance(*folder);
  if (!instance) return instance.take_error();
  // With a record to compare, a change from 1.20.1 to 1.21 during the run fails here, before
  // anything is saved; without one the flag is set unconditionally.
  if (installed_as && !same_installation(*instance, *installed_as))
    return fail("La versión o el cargador de la instancia cambiaron durante la instalación.");
  instance->installed = installed;
  auto saved = save_instance(*folder, *instance);
  if (!saved) return saved.take_error();
  return instance;
}

Result<std::string> install_instance_and_mark(framework::AppHandle& app, InstanceState& state,
                                              const std::string& instance_id, const std::string& version,
                                              const std::string& loader,
                                              const std::optional<std::string>& loader_version,
                                              const std::optional<std::string>& java_path) {
  auto id = validate_instance_id(instance_id);
  if (!id) return id.take_error();
  const std::string trimmed(trim_unicode(version));
  // The emptiness test is needed because all_of accepts an empty range. The limit counts bytes
  // after trimming: 60 pass, 61 do not. "1.20.1" is accepted, "1.20/1" is refused for its slash.
  if (trimmed.empty() || trimmed.size() > 60 || !std::all_of(trimmed.begin(), trimmed.end(), is_version_byte))
    return fail("Versión de Minecraft inválida.");

  // What the record says before the installer starts; marking waits for a record that still says so.
  std::optional<Instance> before;
  if (auto folder = instance_dir(app, *id)) {
    if (auto loaded = load_instance(*folder)) before = std::move(loaded).value();
  }

  GameInstaller installer = current_installer();
  // Starting as a failure lets an unset installer take the same error path as one that failed.
  Result<std::string> outcome = fail(kInstallerMissing);
  // A fault thrown by the installer still ends the run with its one final event, and never
  // leaves the command's thread.
  try {
    if (installer)
      outcome = installer(app, GameInstallRequest{*id, trimmed, loader, loader_version, java_path});
  } catch (const std::exception& e) {
    outcome = fail(std::string("Error interno durante la instalación: ") + e.what());
  } catch (...) {
    outcome = fail("Error interno durante la instalación.");
  }
  if (!outcome) {
    report_install_progress(app, *id, "error", "Error de instalación", 0, "", outcome.error());
    return outcome.take_error();
  }
  (void)set_instance_installed(app, state, *id, true, before);
  report_install_progress(app, *id, "installed", "Instalado", 100, "");
  return std::move(outcome).value();
}

}  // namespace quarn::instances
