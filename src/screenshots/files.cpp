#include "screenshots/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.h"
#include "base/text.h"
#include "instances/paths.h"
#include "platform/atomic_file.h"
#include "screenshots/names.h"
#include "security/digest.h"

namespace quarn::screenshots {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotOnDisk = "La captura no existe en disco.";

// A regular file at `path`, links followed.
bool is_picture_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The copy goes to a temporary file in the destination's folder and is renamed over the
// destination only when whole, so a failed export never leaves half a picture or a damaged
// earlier file behind.
Result<void> copy_whole(const fs::path& source, const fs::path& dest) {
  const auto failed = [](const std::string& cause) {
    return fail("No se pudo guardar la captura: " + cause);
  };
  const fs::path temp = dest.parent_path() / platform::temp_name(".quarn-export-", ".tmp");
  // The copy already failed; a temporary file that cannot go as well is only reported.
  const auto remove_temp = [&temp] {
    std::error_code remove_ec;
    if (!fs::remove(temp, remove_ec) && remove_ec)
      log_ignored_error("archivo temporal " + temp.string() + " no eliminado", remove_ec.message());
  };
  std::error_code ec;
  fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    remove_temp();
    return failed(ec.message());
  }
  fs::rename(temp, dest, ec);
  if (ec) {
    remove_temp();
    return failed(ec.message());
  }
  return {};
}

}  // namespace

Result<fs::path> resolve_screenshot_path(const framework::AppHandle& app, std::string_view instance_id,
                                         std::string_view file_name) {
  QUARN_TRY(const std::string name, validate_screenshot_file_name(file_name));
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, instance_id));
  return folder / "screenshots" / name;
}

Result<std::string> get_screenshot_full(const framework::AppHandle& app, std::string_view instance_id,
                                        std::string_view file_name) {
  QUARN_TRY(const fs::path path, resolve_screenshot_path(app, instance_id, file_name));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail("La captura ya no existe en disco.");
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kScreenshotSizeCap)
    return fail("La captura supera el límite permitido (32 MB).");
  std::string cause;
  auto bytes = platform::read_file(path, &cause, kScreenshotSizeCap);
  if (!bytes) return fail("No se pudo leer la captura: " + cause);
  return "data:" + std::string(screenshot_mime_type(file_name)) + ";base64," +
         security::base64_encode(*bytes);
}

Result<void> export_screenshot(const framework::AppHandle& app, std::string_view instance_id,
                               std::string_view file_name, std::string_view dest_path) {
  QUARN_TRY(const fs::path source, resolve_screenshot_path(app, instance_id, file_name));
  if (!is_picture_file(source)) return fail(kNotOnDisk);
  const std::string_view dest = trim_unicode(dest_path);
  // Only an absolute destination: a relative one would land beside the launcher's working folder,
  // which the user never chose.
  if (dest.empty() || dest.find('\0') != std::string_view::npos || !fs::path(dest).is_absolute())
    return fail("Ruta de destino inválida.");
  return copy_whole(source, fs::path(dest));
}

Result<bool> delete_screenshot(const framework::AppHandle& app, std::string_view instance_id,
                               std::string_view file_name) {
  QUARN_TRY(const fs::path path, resolve_screenshot_path(app, instance_id, file_name));
  if (!is_picture_file(path)) return false;
  if (::unlink(path.c_str()) != 0)
    return fail("No se pudo eliminar la captura: " + std::string(std::strerror(errno)));
  return true;
}

Result<void> open_screenshot_file(framework::AppHandle& app, std::string_view instance_id,
                                  std::string_view file_name) {
  QUARN_TRY(const fs::path path, resolve_screenshot_path(app, instance_id, file_name));
  if (!is_picture_file(path)) return fail(kNotOnDisk);
  auto opened = app.open_path(path);
  if (!opened) return fail("No se pudo abrir la captura: " + opened.error());
  return {};
}

Result<void> open_screenshot_folder(framework::AppHandle& app, std::string_view instance_id) {
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, instance_id));
  const fs::path shots = folder / "screenshots";
  std::error_code ec;
  fs::create_directories(shots, ec);
  if (ec) return fail("No se pudo preparar la carpeta de capturas: " + ec.message());
  auto opened = app.open_path(shots);
  if (!opened) return fail("No se pudo abrir la carpeta de capturas: " + opened.error());
  return {};
}

}  // namespace quarn::screenshots
