#include "instances/create.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "base/file_error.h"
#include "base/log.h"
#include "base/utf8.h"
#include "instances/edit.h"
#include "instances/icons.h"
#include "instances/new_folder.h"
#include "instances/paths.h"
#include "instances/side_folders.h"
#include "instances/store.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"

namespace quarn::instances {

namespace fs = std::filesystem;

namespace {

std::int64_t now_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The picture at `source` as icon PNG bytes, or the refusal of the creation.
Result<std::string> read_custom_icon(const std::string& source) {
  std::error_code ec;
  auto status = fs::status(source, ec);
  if (ec) return fail("No se pudo acceder a la imagen de icono: " + file_error_text(ec));
  if (!fs::is_regular_file(status)) return fail("La imagen seleccionada no es válida o supera los 4 MB.");
  auto size = fs::file_size(source, ec);
  if (ec) return fail("No se pudo acceder a la imagen de icono: " + file_error_text(ec));
  if (size > kMaxIconSourceBytes) return fail("La imagen seleccionada no es válida o supera los 4 MB.");
  std::string cause;
  auto bytes = platform::read_file(source, &cause, kMaxIconSourceBytes);
  if (!bytes) return fail("No se pudo leer la imagen seleccionada: " + cause);
  return encode_instance_icon(*bytes);
}

// ESTALE is what the making and placing answer where a folder changed under them (swapped, or
// taken away), not a network disk gone.
std::string creation_error_text(const std::error_code& ec) {
  if (ec == std::error_code(ESTALE, std::generic_category()))
    return "la carpeta cambió mientras se creaba. Vuelve a intentarlo.";
  return file_error_text(ec);
}

struct Created {
  Instance record;
  InstanceFolder folder;
};

Result<Created> create_on_disk(framework::AppHandle& app, InstanceState& state, CreateInstancePayload payload,
                               const InstanceId& id) {
  QUARN_TRY(const std::string version, validate_minecraft_version(payload.version));
  QUARN_TRY(std::string icon, validate_icon_id(payload.icon));
  QUARN_TRY(const auto loader_version, validate_loader_version(payload.loader_version));
  QUARN_TRY(const auto memory_mb, validate_memory_mb(payload.memory_mb));
  QUARN_TRY(const auto java_path, validate_java_path(payload.java_path));
  QUARN_TRY(const auto jvm_args, validate_jvm_args(payload.jvm_args));
  const std::string name = normalize_new_name(payload.name, payload.loader, version);
  // The custom picture is read and coded before the lock is taken, so no other instance command
  // waits for it, and a refused picture ends the creation before anything is made.
  std::optional<std::string> icon_png;
  if (payload.custom_icon_path) {
    QUARN_TRY(std::string png, read_custom_icon(*payload.custom_icon_path));
    icon_png = std::move(png);
  }

  std::lock_guard lock(state.instances_lock);
  QUARN_TRY(const fs::path root, instances_root(app));
  // A link standing at the new id's place is refused, as for any command on the instance.
  QUARN_CHECK(instance_dir(app, id));
  // Each failure to make the folders is told as the first content folder's: it would make the
  // folders above it, and those are what failed.
  const auto not_made = [](std::string_view sub, const std::error_code& ec) {
    return fail("No se pudo crear subdirectorio " + std::string(sub) + ": " + file_error_text(ec));
  };
  if (std::error_code ec = platform::create_folders_flushed(root)) {
    // A file named as the instances folder is a part of the path to mods/ that is no folder.
    if (ec == std::errc::file_exists) ec = std::make_error_code(std::errc::not_a_directory);
    return not_made(kInstanceFolders[0], ec);
  }
  std::error_code made_ec;
  bool staging_at_fault = false;
  std::optional<NewInstanceFolder> made = NewInstanceFolder::make(root, id, made_ec, staging_at_fault);
  // A folder standing where new instances are made before they are placed, that cannot be used,
  // is named; an instances folder that takes no new folder is what stops the first content folder.
  if (!made && staging_at_fault)
    return fail("No se pudo crear la carpeta de la instancia: no se pudo usar la carpeta " +
                utf8_lossy((root / kCreatingInstancesFolder).native()) + ": " + creation_error_text(made_ec));
  if (!made) return not_made(kInstanceFolders[0], made_ec);
  const InstanceFolder& folder = made->folder();

  // Their names reach the disk with the record's, which flushes the folder after it.
  for (const std::string_view sub : kInstanceFolders) {
    if (::mkdirat(folder.fd(), std::string(sub).c_str(), 0755) != 0)
      return not_made(sub, {errno, std::generic_category()});
  }

  if (icon_png) {
    QUARN_CHECK(write_instance_icon(folder, *icon_png));
    icon = "custom";
  }

  Instance instance;
  instance.id = id.text();
  instance.name = name;
  instance.icon = icon;
  instance.version = version;
  instance.loader = payload.loader;
  instance.loader_version = loader_version;
  instance.created_at = now_millis();
  instance.memory_mb = memory_mb;
  instance.java_path = java_path;
  instance.jvm_args = jvm_args;
  instance.installed = false;
  QUARN_CHECK(save_instance(folder, instance));
  QUARN_TRY(Instance created, load_instance(folder));
  if (const std::error_code ec = made->place())
    return fail("No se pudo crear la carpeta de la instancia: " + creation_error_text(ec));
  return Created{std::move(created), folder.duplicate()};
}

}  // namespace

Result<Instance> create_instance_on_disk(framework::AppHandle& app, InstanceState& state,
                                         CreateInstancePayload payload, const InstanceId& id) {
  QUARN_TRY(Created created, create_on_disk(app, state, std::move(payload), id));
  return std::move(created.record);
}

Result<NewInstance> create_announced_instance(framework::AppHandle& app, InstanceState& state,
                                              NewInstanceRequest request) {
  const InstanceId id = InstanceId::generate();
  QUARN_TRY(Created created, create_on_disk(app, state, std::move(request.record), id));
  NewInstance made{id, std::move(created.folder), std::move(created.record), std::nullopt};
  if (request.unfinished_pack) made.unfinished.emplace(UnfinishedPack::begin(made.folder));
  if (request.icon)
    set_instance_icon_from_url(request.icon->client, state, id, made.folder, request.icon->url);
  emit_instances_changed(app);
  return made;
}

}  // namespace quarn::instances
