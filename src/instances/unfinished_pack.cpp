#include "instances/unfinished_pack.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/file_error.h"
#include "base/log.h"
#include "platform/atomic_file.h"
#include "platform/no_links.h"
#include "security/body_sink.h"
#include "security/safe_path.h"

namespace quarn::instances {

namespace fs = std::filesystem;

Result<UnfinishedPack> UnfinishedPack::begin(const fs::path& instance_folder) {
  fs::path marker = instance_folder / kUnfinishedPackMarker;
  platform::LockResult lock =
      platform::FileLock::take(marker, platform::FileLock::Target::CreatedFile, platform::FileLock::Wait::No);
  if (!lock) return fail("Error marcando el modpack como en instalación: " + file_error_text(lock.error()));
  return UnfinishedPack(std::move(marker), std::move(*lock));
}

Result<void> UnfinishedPack::finish() {
  if (::unlink(marker_.c_str()) != 0 && errno != ENOENT)
    return fail("Error completando el modpack: " + file_error_text(errno));
  return {};
}

Result<void> record_pack_files(const fs::path& instance_folder, const std::vector<std::string>& paths) {
  const std::string text = nlohmann::json(paths).dump();
  if (auto failed = platform::write_file_atomic(instance_folder / kPackFilesRecord, text,
                                                platform::temp_name("quarn-modpack-files-", ".tmp")))
    return fail("Error guardando la lista de archivos del modpack: " + failed->cause);
  return {};
}

namespace {

constexpr std::string_view kReinstall = " Elimina la instancia e instala el modpack de nuevo.";
constexpr std::uintmax_t kMaxPackFilesRecordBytes = 64ull << 20;

// The pack's list of files; none when the instance has none (no pack, or its game is installed).
Result<std::optional<std::vector<fs::path>>> read_pack_files(const fs::path& instance_folder) {
  std::error_code ec;
  platform::status_without_links(instance_folder, kPackFilesRecord, ec);
  if (ec == std::errc::no_such_file_or_directory) return std::optional<std::vector<fs::path>>();
  const std::string unreadable = "No se pudo leer la lista de archivos del modpack de esta instancia (" +
                                 std::string(kPackFilesRecord) + ")." + std::string(kReinstall);
  auto text =
      platform::read_file_without_links(instance_folder, kPackFilesRecord, nullptr, kMaxPackFilesRecordBytes);
  if (!text) return fail(unreadable);
  const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
  if (!list.is_array()) return fail(unreadable);
  std::vector<fs::path> paths;
  for (const auto& entry : list) {
    if (!entry.is_string()) return fail(unreadable);
    auto path = security::safe_relative_path(entry.get<std::string>());
    if (!path) return fail(unreadable);
    paths.push_back(std::move(path).value());
  }
  return std::optional(std::move(paths));
}

bool is_folder_without_links(const fs::path& folder, const fs::path& relative) {
  if (relative.empty()) return true;
  std::error_code ec;
  auto st = platform::status_without_links(folder, relative, ec);
  return st && S_ISDIR(st->st_mode);
}

// Takes away the downloads of the pack's files that nobody finishes any more, then counts the
// files that are not in place.
Result<void> check_pack_files(const fs::path& instance_folder, const std::vector<fs::path>& files) {
  std::size_t missing = 0;
  const fs::path* first_missing = nullptr;
  for (const fs::path& file : files) {
    if (is_folder_without_links(instance_folder, file.parent_path()))
      security::remove_abandoned_parts(instance_folder / file);
    std::error_code ec;
    auto st = platform::status_without_links(instance_folder, file, ec);
    if (st && S_ISREG(st->st_mode)) continue;
    if (missing++ == 0) first_missing = &file;
  }
  if (missing == 0) return {};
  return fail("Al modpack de esta instancia le faltan archivos (" + std::to_string(missing) + " de " +
              std::to_string(files.size()) + ", entre ellos " + first_missing->generic_string() + ")." +
              std::string(kReinstall));
}

}  // namespace

Result<void> refuse_unfinished_pack(const fs::path& instance_folder) {
  const fs::path marker = instance_folder / kUnfinishedPackMarker;
  const platform::LockResult lock = platform::FileLock::take(marker, platform::FileLock::Target::ExistingFile,
                                                             platform::FileLock::Wait::No);
  if (lock.held_elsewhere()) return fail("El modpack de esta instancia aún se está instalando.");
  if (lock.error() != std::errc::no_such_file_or_directory) {
    // Nobody fills the pack any more: what its downloads were writing when it ended goes.
    security::remove_abandoned_parts_below(instance_folder);
    return fail("La instalación del modpack de esta instancia no terminó y le faltan archivos." +
                std::string(kReinstall));
  }
  // Without its marker (it was removed by hand), the pack's own list tells whether it is whole.
  QUARN_TRY(const std::optional<std::vector<fs::path>> files, read_pack_files(instance_folder));
  if (files) QUARN_CHECK(check_pack_files(instance_folder, *files));
  return {};
}

void forget_pack_files(const fs::path& instance_folder) {
  std::error_code ec;
  if (!fs::remove(instance_folder / kPackFilesRecord, ec) && ec)
    log_ignored_error(std::string(kPackFilesRecord) + " no eliminado", ec.message());
}

}  // namespace quarn::instances
