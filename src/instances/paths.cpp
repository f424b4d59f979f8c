#include "instances/paths.h"

#include "platform/uuid.h"

namespace quarn::instances {

Result<std::string> validate_instance_id(std::string_view id) {
  auto canonical = platform::canonical_uuid(id);
  if (!canonical) return fail("ID de instancia inválido.");
  if (*canonical != id) return fail("Formato de UUID de instancia inválido.");
  return std::move(*canonical);
}

Result<std::filesystem::path> instances_root(const framework::AppHandle& app) {
  std::filesystem::path data = app.data_dir();
  if (data.empty())
    return fail("No se pudo obtener app_data_dir: no se pudo determinar la carpeta de datos del usuario");
  return data / "instances";
}

Result<std::filesystem::path> instance_dir(const framework::AppHandle& app, std::string_view id) {
  auto valid = validate_instance_id(id);
  if (!valid) return valid.take_error();
  auto root = instances_root(app);
  if (!root) return root.take_error();
  return *root / *valid;
}

}  // namespace quarn::instances
