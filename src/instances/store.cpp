#include "instances/store.h"

#include <algorithm>
#include <system_error>

#include "base/file_error.h"
#include "base/log.h"
#include "base/utf8.h"
#include "instances/launcher_files.h"
#include "instances/paths.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"
#include "platform/no_links.h"
#include "security/digest.h"

namespace quarn::instances {

namespace fs = std::filesystem;

Result<Instance> load_instance(const fs::path& folder) {
  std::string cause;
  const fs::path file = folder / kRecordFile;
  // An instance folder that is a link is no instance (the scan skips it too): nothing behind it
  // is read, and so nothing behind it is changed by the commands that load first.
  if (std::error_code link_ec; fs::is_symlink(folder, link_ec))
    return fail("No se pudo leer instance.json: " +
                file_error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
  auto text = platform::read_file(file, &cause);
  if (!text) return fail("No se pudo leer instance.json: " + cause);
  if (!is_valid_utf8(*text)) return fail("No se pudo leer instance.json: stream did not contain valid UTF-8");
  auto parsed = parse_instance(*text);
  if (!parsed) return fail("instance.json tiene un formato inválido: " + parsed.error());
  Instance instance = std::move(parsed).value();

  // Only a regular file is the icon: a link in its place is not followed (it could lead to any
  // file, which would then travel to the page as a picture).
  std::error_code ec;
  const fs::path icon = folder / kIconFile;
  if (!fs::is_regular_file(fs::symlink_status(icon, ec))) {
    instance.icon_data_url.reset();
    return instance;
  }
  // A picture that cannot be read or is too big leaves the stored value as it was.
  std::string icon_error;
  if (auto bytes = platform::read_file_without_links(folder, kIconFile, &icon_error, kMaxIconDataUrlBytes))
    instance.icon_data_url = "data:image/png;base64," + security::base64_encode(*bytes);
  else
    log_ignored_error("icon.png de " + folder.string() + " no leído", icon_error);
  return instance;
}

Result<void> save_instance(const fs::path& folder, const Instance& instance) {
  if (const std::error_code ec = platform::create_folders_flushed(folder))
    return fail("No se pudo crear la carpeta de la instancia: " + file_error_text(ec));
  const std::string text = instance_file_text(instance);
  auto failure =
      platform::write_file_atomic(folder / kRecordFile, text, platform::temp_name("instance-", ".tmp"));
  if (!failure) return {};
  if (failure->stage == platform::AtomicWriteFailure::Stage::WriteTemporary)
    return fail("No se pudo escribir archivo temporal de instancia: " + failure->cause);
  return fail("No se pudo guardar instance.json en disco: " + failure->cause);
}

Result<std::vector<Instance>> scan_instances(const framework::AppHandle& app) {
  auto root = instances_root(app);
  if (!root) return root.take_error();
  std::error_code ec;
  fs::create_directories(*root, ec);
  if (ec) return fail("No se pudo crear el directorio de instancias: " + file_error_text(ec));
  fs::directory_iterator it(*root, ec);
  if (ec) return fail("No se pudo listar el directorio de instancias: " + file_error_text(ec));

  std::vector<Instance> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail("Error leyendo entradas de instancias: " + file_error_text(ec));
    std::error_code type_ec;
    if (it->is_symlink(type_ec) || type_ec) continue;
    if (!it->is_directory(type_ec) || type_ec) continue;
    const std::string name = it->path().filename().string();
    if (!validate_instance_id(name)) continue;
    auto instance = load_instance(it->path());
    if (!instance) {
      log_ignored_error("instancia " + name + " omitida", instance.error());
      continue;
    }
    if (instance->id != name) {
      log_ignored_error("instancia " + name + " omitida", "su registro lleva el id " + instance->id);
      continue;
    }
    found.push_back(std::move(instance).value());
  }
  if (ec) return fail("Error leyendo entradas de instancias: " + file_error_text(ec));
  std::stable_sort(found.begin(), found.end(),
                   [](const Instance& a, const Instance& b) { return a.created_at < b.created_at; });
  return found;
}

}  // namespace quarn::instances
