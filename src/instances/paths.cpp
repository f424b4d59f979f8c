#include "instances/paths.h"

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
  if (data.empty())
    return fail("No se pudo obtener app_data_dir: no se pudo determinar la carpeta de datos del usuario");
  return data / "instances";
}

Result<std::filesystem::path> instance_dir(const framework::AppHandle& app, const InstanceId& id) {
  QUARN_TRY(const std::filesystem::path root, instances_root(app));
  return root / id.text();
}

}  // namespace quarn::instances
