#include "instances/edit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/file_error.h"
#include "base/log.h"
#include "instances/folder_removal.h"
#include "instances/icons.h"
#include "instances/launcher_files.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"

namespace quarn::instances {

namespace fs = std::filesystem;

Result<Instance> update_instance(framework::AppHandle& app, InstanceState& state, const InstanceId& id,
                                 const UpdateInstancePayload& p) {
  QUARN_TRY(const InstanceFolder folder, InstanceFolder::open(app, id));
  return modify_instance_in(state, folder, [&](Instance& instance) -> Result<void> {
    bool drop_icon_file = false;
    if (p.name) {
      QUARN_TRY(instance.name, validate_name(*p.name));
    }
    if (p.icon) {
      QUARN_TRY(instance.icon, validate_icon_id(p.icon));
      drop_icon_file = instance.icon != "custom";
    }
    if (p.version) {
      QUARN_TRY(std::string version, validate_minecraft_version(*p.version));
      if (version != instance.version) {
        instance.version = std::move(version);
        instance.installed = false;
      }
    }
    if (p.loader && *p.loader != instance.loader) {
      instance.loader = *p.loader;
      instance.installed = false;
    }
    if (p.loader_version) {
      QUARN_TRY(instance.loader_version, validate_loader_version(p.loader_version));
      instance.installed = false;
    }
    if (p.clear_memory_mb) {
      instance.memory_mb.reset();
    } else if (p.memory_mb) {
      QUARN_TRY(instance.memory_mb, validate_memory_mb(p.memory_mb));
    }
    if (p.clear_java_path) {
      instance.java_path.reset();
    } else if (p.java_path) {
      QUARN_TRY(instance.java_path, validate_java_path(p.java_path));
    }
    if (p.clear_jvm_args) {
      instance.jvm_args.reset();
    } else if (p.jvm_args) {
      QUARN_TRY(instance.jvm_args, validate_jvm_args(p.jvm_args));
    }
    if (drop_icon_file) {
      // A built-in icon no longer needs the picture; one that stays behind is only unused.
      const std::string icon(kIconFile);
      if (::unlinkat(folder.fd(), icon.c_str(), 0) != 0 && errno != ENOENT)
        log_ignored_error("icon.png de la instancia " + id.text() + " no eliminado", file_error_text(errno));
    }
    return {};
  });
}

Result<std::vector<Instance>> delete_instance(framework::AppHandle& app, InstanceState& state,
                                              const InstanceId& checked, bool delete_files) {
  // Asked before the instances lock is taken, so that no two states' locks are held at once; the
  // run lock below still keeps out a launch that starts meanwhile.
  if (delete_files && state.runs_game && state.runs_game(checked.text()))
    return fail(std::string(kDeleteWhileRunning));
  std::lock_guard lock(state.instances_lock);
  QUARN_TRY(const InstanceFolder folder, InstanceFolder::open(app, checked));
  // A folder that cannot be opened counts as missing (a link in its place is refused above: what
  // it points to is no instance of ours and is left alone).
  if (!folder) return fail("La instancia no existe en disco.");
  if (delete_files) {
    QUARN_CHECK(remove_instance_folder(folder.path().parent_path(), folder.path()));
  } else {
    // The record goes from the folder that was opened, and its removal is on the disk before the
    // answer: a power cut must not bring the instance back. A disk that does not confirm it makes
    // no failure of it, as the list no longer shows the instance: standard error says so.
    const std::string record(kRecordFile);
    if (::unlinkat(folder.fd(), record.c_str(), 0) != 0 && errno != ENOENT)
      return fail("No se pudo eliminar instance.json: " + file_error_text(errno));
    if (const std::error_code ec = platform::flush_folder(folder.fd()))
      log_ignored_error("la instancia " + checked.text() +
                            " se eliminó, pero el disco no confirmó el cambio (tras un corte de luz podría "
                            "volver)",
                        file_error_text(ec));
  }
  return scan_instances(app);
}

namespace {

// The picture at `source_path` as icon PNG bytes, or the refusal of the custom-icon command.
Result<std::string> read_icon_to_set(const std::string& source_path) {
  std::error_code ec;
  auto status = fs::status(source_path, ec);
  if (ec) return fail("No se pudo leer la imagen: " + file_error_text(ec));
  const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(source_path, ec) : 0;
  if (!fs::is_regular_file(status) || ec || size > kMaxIconSourceBytes)
    return fail("Selecciona una imagen PNG, JPG o WebP de hasta 4 MB.");
  std::string cause;
  auto bytes = platform::read_file(source_path, &cause, kMaxIconSourceBytes);
  if (!bytes) return fail("Error leyendo la imagen: " + cause);
  return encode_instance_icon(*bytes);
}

}  // namespace

Result<Instance> set_instance_custom_icon(framework::AppHandle& app, InstanceState& state,
                                          const InstanceId& checked, const std::string& source_path) {
  QUARN_TRY(const InstanceFolder folder, InstanceFolder::open(app, checked));
  // The picture is read and coded before the lock is taken, so no other instance command waits
  // for it; its refusal is still reported after those of locating and reading the instance.
  Result<std::string> png = read_icon_to_set(source_path);
  return modify_instance_in(state, folder, [&](Instance& instance) -> Result<void> {
    if (!png) return png.take_error();
    QUARN_CHECK(write_instance_icon(folder, *png));
    instance.icon = "custom";
    return {};
  });
}

Result<Instance> set_instance_loader(InstanceState& state, const fs::path& folder, Loader loader,
                                     const std::optional<std::string>& loader_version) {
  return modify_instance_in(state, folder, [&](Instance& instance) -> Result<void> {
    instance.loader = loader;
    QUARN_TRY(instance.loader_version, validate_loader_version(loader_version));
    instance.installed = false;
    return {};
  });
}

Result<Instance> modify_instance(framework::AppHandle& app, InstanceState& state, const InstanceId& id,
                                 const InstanceChange& change) {
  QUARN_TRY(const InstanceFolder folder, InstanceFolder::open(app, id));
  return modify_instance_in(state, folder, change);
}

Result<Instance> modify_instance_in(InstanceState& state, const fs::path& folder,
                                    const InstanceChange& change) {
  return modify_instance_in(state, InstanceFolder::open(folder), change);
}

Result<Instance> modify_instance_in(InstanceState& state, const InstanceFolder& folder,
                                    const InstanceChange& change) {
  std::lock_guard lock(state.instances_lock);
  QUARN_TRY(Instance instance, load_instance(folder));
  QUARN_CHECK(change(instance));
  QUARN_CHECK(save_instance(folder, instance));
  return load_instance(folder);
}

void emit_instances_changed(framework::AppHandle& app) {
  app.emit("instances-changed", nullptr);
}

}  // namespace quarn::instances
