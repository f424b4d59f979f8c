/*
 * Checks that an instance's record is on disk, and repeats that check right before staged files
 * are moved into its folder.
 */
#include "content/content_result.h"

#include <system_error>

#include "instances/launcher_files.h"

namespace quarn::content {

Result<void> require_instance_record(const std::filesystem::path& instance_folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is refused like a missing one.
  const fs::file_status folder_status = fs::symlink_status(instance_folder, ec);
  if (ec || !fs::is_directory(folder_status)) return fail(kInstanceMissing);
  // The status call runs before `|| ec` is read, so ec belongs to this call.
  if (!fs::is_regular_file(fs::symlink_status(instance_folder / instances::kRecordFile, ec)) || ec)
    return fail(kInstanceMissing);
  return {};
}

Result<std::uint64_t> finish_content_install(const ContentStaging& staging,
                                             const std::filesystem::path& instance_folder,
                                             const RenameFile& rename, ExistingTarget existing) {
  QUARN_CHECK(require_instance_record(instance_folder));
  return finish_staged_content(staging, instance_folder, rename, existing);
}

}  // namespace quarn::content
