/*
 * Turns instance folders into records in memory and back. The overloads that take a path open an
 * InstanceFolder and pass it to the ones that work on an open folder, where files are reached
 * through its descriptor, so a path renamed midway does not mix two folders. A scan feeds each
 * candidate folder through the same loading: a bad record costs only its own entry, while a
 * failure to list the root fails the whole scan.
 */
#include "instances/store.h"

#include <fcntl.h>
#include <sys/stat.h>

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
#include "platform/regular_file.h"
#include "security/digest.h"

namespace quarn::instances {

namespace fs = std::filesystem;

Result<Instance> load_instance(const InstanceFolder& folder) {
  std::error_code ec;
  std::optional<std::string> text;
  // A folder that did not open leaves `text` empty, so the one check below covers both failures
  // and picks the matching reason; past it the descriptor can be used.
  if (folder) text = platform::read_regular_file_at(folder.fd(), kRecordFile, ec);
  if (!text)
    return fail("No se pudo leer instance.json: " +
                platform::read_failure_text(folder ? ec : folder.absence()));
  if (!is_valid_utf8(*text)) return fail("No se pudo leer instance.json: stream did not contain valid UTF-8");
  auto parsed = parse_instance(*text);
  if (!parsed) return fail("instance.json tiene un formato inválido: " + parsed.error());
  Instance instance = std::move(parsed).value();

  // Only a regular file is the icon: a link in its place is not followed (it could lead to any
  // file, which would then travel to the page as a picture).
  const std::string icon(kIconFile);
  struct stat st {};
  // No regular file means no icon, even if the record carried a value.
  if (::fstatat(folder.fd(), icon.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    instance.icon_data_url.reset();
    return instance;
  }
  // A picture that cannot be read or is too big leaves the stored value as it was.
  std::string icon_error;
  // The limit counts the file's bytes before encoding: 2,097,152 of them become 2,796,204 base64
  // characters.
  if (auto bytes = platform::read_file_without_links_at(folder.fd(), icon, &icon_error, kMaxIconDataUrlBytes))
    instance.icon_data_url = "data:image/png;base64," + security::base64_encode(*bytes);
  else
    log_ignored_error("icon.png de " + folder.path().string() + " no leído", icon_error);
  return instance;
}

Result<Instance> load_instance(const fs::path& folder) {
  return load_instance(InstanceFolder::open(folder));
}

Result<void> save_instance(const InstanceFolder& folder, const Instance& instance) {
  const std::string text = instance_file_text(instance);
  if (!folder)
    return fail("No se pudo escribir archivo temporal de instancia: " + file_error_text(folder.absence()));
  auto failure = platform::write_file_atomic_at(folder.fd(), std::string(kRecordFile), text,
                                                platform::temp_name("instance-", ".tmp"));
  if (!failure) return {};
  if (failure->stage == platform::AtomicWriteFailure::Stage::WriteTemporary)
    return fail("No se pudo escribir archivo temporal de instancia: " + failure->cause);
  return fail("No se pudo guardar instance.json en disco: " + failure->cause);
}

Result<void> save_instance(const fs::path& folder, const Instance& instance) {
  // Has to come before the opening, which does not make a missing folder.
  if (const std::error_code ec = platform::create_folders_flushed(folder))
    return fail("No se pudo crear la carpeta de la instancia: " + file_error_text(ec));
  return save_instance(InstanceFolder::open(folder), instance);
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
    // Asked before is_directory, which follows links and would accept a link to a folder.
    if (it->is_symlink(type_ec) || type_ec) continue;
    if (!it->is_directory(type_ec) || type_ec) continue;
    const std::string name = it->path().filename().string();
    if (!validate_instance_id(name)) continue;
    auto instance = load_instance(it->path());
    if (!instance) {
      log_ignored_error("instancia " + name + " omitida", instance.error());
      continue;
    }
    // A folder copied by hand under another valid id still carries the old id in its record;
    // without this check two entries would share one id.
    if (instance->id != name) {
      log_ignored_error("instancia " + name + " omitida", "su registro lleva el id " + instance->id);
      continue;
    }
    found.push_back(std::move(instance).value());
  }
  // A failed increment makes the iterator equal to the end, so the loop stops without looking at
  // `ec`; this keeps a listing cut short from passing as complete.
  if (ec) return fail("Error leyendo entradas de instancias: " + file_error_text(ec));
  // Records with equal created_at stay in the order the directory listed them.
  std::stable_sort(found.begin(), found.end(),
                   [](const Instance& a, const Instance& b) { return a.created_at < b.created_at; });
  return found;
}

}  // namespace quarn::instances
