#include "screenshots/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_error.h"
#include "base/log.h"
#include "base/text.h"
#include "instances/paths.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"
#include "platform/no_links.h"
#include "screenshots/names.h"
#include "security/digest.h"

namespace quarn::screenshots {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotOnDisk = "La captura no existe en disco.";

// A picture inside its instance folder: the folder and `screenshots/<name>` below it, which are
// only ever reached without following links (see platform/no_links.h). A link in the picture's
// place, or `screenshots` being a link, is no picture of the instance's.
struct Picture {
  fs::path instance_folder;
  fs::path relative;
};

Result<Picture> locate_picture(const framework::AppHandle& app, const instances::InstanceId& instance_id,
                               std::string_view file_name) {
  QUARN_TRY(const fs::path path, resolve_screenshot_path(app, instance_id, file_name));
  return Picture{path.parent_path().parent_path(), fs::path("screenshots") / path.filename()};
}

// A regular file, not a link, at the picture's place.
bool is_picture_file(const Picture& picture) {
  std::error_code ec;
  const auto st = platform::status_without_links(picture.instance_folder, picture.relative, ec);
  return st && S_ISREG(st->st_mode);
}

// Writes all of `source` to `fd`; errno on failure, 0 on success.
int copy_all(int source, int fd) {
  char buffer[256 * 1024];
  while (true) {
    const ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      done += w;
    }
  }
}

// The copy goes to a temporary file in the destination's folder and is renamed over the
// destination only when whole, so a failed export never leaves half a picture or a damaged
// earlier file behind.
Result<void> copy_whole(int source, const fs::path& dest) {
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
  {
    // The copy gets the picture's permissions, as the system's file copy gives them.
    struct stat st {};
    const mode_t mode = ::fstat(source, &st) == 0 ? (st.st_mode & 0777) : 0644;
    platform::UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out) return failed(file_error_text(errno));
    int error = copy_all(source, out.get());
    if (error == 0) error = platform::flush_file_data(out.get()).value();
    if (::close(out.release()) != 0 && error == 0) error = errno;
    if (error != 0) {
      remove_temp();
      return failed(file_error_text(error));
    }
  }
  std::error_code ec;
  fs::rename(temp, dest, ec);
  if (ec) {
    remove_temp();
    return failed(file_error_text(ec));
  }
  if (const std::error_code flushed = platform::flush_folder(dest.parent_path()))
    return failed(file_error_text(flushed));
  return {};
}

}  // namespace

Result<fs::path> resolve_screenshot_path(const framework::AppHandle& app,
                                         const instances::InstanceId& instance_id,
                                         std::string_view file_name) {
  QUARN_TRY(const std::string name, validate_screenshot_file_name(file_name));
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, instance_id));
  return folder / "screenshots" / name;
}

Result<std::string> get_screenshot_full(const framework::AppHandle& app,
                                        const instances::InstanceId& instance_id,
                                        std::string_view file_name) {
  QUARN_TRY(const Picture picture, locate_picture(app, instance_id, file_name));
  // A link counts as what it is, not as what it leads to: no regular file.
  std::error_code ec;
  const auto st = platform::status_without_links(picture.instance_folder, picture.relative, ec);
  if (!st) return fail("La captura ya no existe en disco.");
  if (!S_ISREG(st->st_mode)) return fail("La captura no es un archivo de imagen normal.");
  if (static_cast<std::uint64_t>(st->st_size) > kScreenshotSizeCap)
    return fail("La captura supera el límite permitido (32 MB).");
  std::string cause;
  auto bytes = platform::read_file_without_links(picture.instance_folder, picture.relative, &cause,
                                                 kScreenshotSizeCap);
  if (!bytes) return fail("No se pudo leer la captura: " + cause);
  return "data:" + std::string(screenshot_mime_type(file_name)) + ";base64," +
         security::base64_encode(*bytes);
}

Result<void> export_screenshot(const framework::AppHandle& app, const instances::InstanceId& instance_id,
                               std::string_view file_name, std::string_view dest_path) {
  QUARN_TRY(const Picture picture, locate_picture(app, instance_id, file_name));
  std::error_code ec;
  const platform::UniqueFd source =
      platform::open_file_without_links(picture.instance_folder, picture.relative, ec);
  if (!source) return fail(kNotOnDisk);
  const std::string_view dest = trim_unicode(dest_path);
  // Only an absolute destination: a relative one would land beside the launcher's working folder,
  // which the user never chose.
  if (dest.empty() || dest.find('\0') != std::string_view::npos || !fs::path(dest).is_absolute())
    return fail("Ruta de destino inválida.");
  return copy_whole(source.get(), fs::path(dest));
}

Result<bool> delete_screenshot(const framework::AppHandle& app, const instances::InstanceId& instance_id,
                               std::string_view file_name) {
  QUARN_TRY(const Picture picture, locate_picture(app, instance_id, file_name));
  std::error_code ec;
  const bool removed = platform::remove_file_without_links(picture.instance_folder, picture.relative, ec);
  if (ec) return fail("No se pudo eliminar la captura: " + file_error_text(ec));
  return removed;
}

Result<void> open_screenshot_file(framework::AppHandle& app, const instances::InstanceId& instance_id,
                                  std::string_view file_name) {
  QUARN_TRY(const Picture picture, locate_picture(app, instance_id, file_name));
  if (!is_picture_file(picture)) return fail(kNotOnDisk);
  auto opened = app.open_path(picture.instance_folder / picture.relative);
  if (!opened) return fail("No se pudo abrir la captura: " + opened.error());
  return {};
}

Result<void> open_screenshot_folder(framework::AppHandle& app, const instances::InstanceId& instance_id) {
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, instance_id));
  const fs::path shots = folder / "screenshots";
  std::error_code ec;
  fs::create_directories(shots, ec);
  if (ec) return fail("No se pudo preparar la carpeta de capturas: " + file_error_text(ec));
  auto opened = app.open_path(shots);
  if (!opened) return fail("No se pudo abrir la carpeta de capturas: " + opened.error());
  return {};
}

}  // namespace quarn::screenshots
