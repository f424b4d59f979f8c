#include "content/pack_paths.h"

#include <system_error>
#include <unordered_set>

#include "base/ascii.h"
#include "instances/create.h"
#include "instances/launcher_files.h"
#include "platform/atomic_file.h"
#include "security/safe_path.h"

namespace quarn::content {

namespace fs = std::filesystem;

Result<std::string> checked_pack_path(std::string_view path) {
  QUARN_TRY(const auto relative, security::safe_relative_path(path));
  const std::string text = relative.generic_string();
  // The launcher's own name at the root, as a file or as a folder with something below it.
  const std::string_view first = std::string_view(text).substr(0, text.find('/'));
  for (std::string_view own : instances::kLauncherFiles) {
    if (equal_ignoring_ascii_case(first, own))
      return fail("Ruta relativa insegura rechazada: " + std::string(path));
  }
  return text;
}

Result<void> check_file_and_folder_clash(const std::vector<std::string>& files) {
  const auto clash = [](std::string_view path) {
    return fail("El modpack usa «" + std::string(path) + "» como archivo y como carpeta a la vez.");
  };
  const std::unordered_set<std::string_view> written(files.begin(), files.end());
  for (const std::string& file : files) {
    for (const std::string_view folder : instances::kInstanceFolders)
      if (file == folder) return clash(file);
    for (auto slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
      const std::string_view above = std::string_view(file).substr(0, slash);
      if (written.contains(above)) return clash(above);
    }
  }
  return {};
}

Result<void> write_overrides(const fs::path& folder, const std::vector<PackOverride>& overrides) {
  for (const auto& entry : overrides) {
    QUARN_TRY(const std::string relative, checked_pack_path(entry.path));
    const fs::path target = folder / relative;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return fail("Error creando carpeta override: " + ec.message());
    if (auto failed =
            platform::write_file_atomic(target, entry.data, platform::temp_name(".override-", ".tmp")))
      return fail("Error escribiendo override " + entry.path + ": " + failed->cause);
  }
  return {};
}

}  // namespace quarn::content
