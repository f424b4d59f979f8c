/*
 * Turns id text into an instance's folder path. Text from outside becomes an InstanceId only
 * through check, which passes on the refusal of validate_instance_id. instance_dir joins that id
 * to instances_root and looks for a link there, returning the first error in place of a path.
 */
#include "instances/paths.h"

#include <sys/stat.h>

#include "base/utf8.h"
#include "platform/uuid.h"

namespace quarn::instances {

Result<std::string> validate_instance_id(std::string_view id) {
  auto canonical = platform::canonical_uuid(id);
  if (!canonical) return fail("ID de instancia inválido.");
  if (*canonical != id) return fail("Formato de UUID de instancia inválido.");
  return std::move(*canonical);
}

Result<InstanceId> InstanceId::check(std::string_view text) {
  QUARN_TRY(std::string id, validate_instance_id(text));
  return InstanceId(std::move(id));
}

InstanceId InstanceId::generate() {
  return InstanceId(platform::new_uuid_v4());
}

Result<std::filesystem::path> instances_root(const framework::AppHandle& app) {
  std::filesystem::path data = app.data_dir();
  // Joined to an empty path, "instances" would be relative and resolve against the working
  // directory.
  if (data.empty())
    return fail("No se pudo obtener app_data_dir: no se pudo determinar la carpeta de datos del usuario");
  return data / "instances";
}

Result<std::filesystem::path> instance_dir(const framework::AppHandle& app, const InstanceId& id,
                                           std::string_view refused) {
  QUARN_TRY(const std::filesystem::path root, instances_root(app));
  std::filesystem::path dir = root / id.text();
  if (instance_folder_is_link(dir)) return fail(linked_instance_refusal(dir, refused));
  return dir;
}

bool instance_folder_is_link(const std::filesystem::path& dir) {
  struct stat st {};
  // lstat looks at the link itself, so a dangling one still counts. When lstat fails, as where
  // nothing stands, the answer is false and instance_dir returns the path.
  return ::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string linked_instance_refusal(const std::filesystem::path& dir, std::string_view refused) {
  // Only the last two parts are shown: /data/instances/<id> becomes instances/<id>.
  const std::string place = (dir.parent_path().filename() / dir.filename()).string();
  return std::string(refused) + ": en el lugar de su carpeta (" + utf8_lossy(place) +
         ") hay un enlace, y un enlace en ese lugar nunca se sigue. Pon allí la carpeta misma de la "
         "instancia y vuelve a intentarlo.";
}

}  // namespace quarn::instances
