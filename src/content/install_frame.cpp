#include "content/install_frame.h"

#include <mutex>
#include <new>
#include <system_error>

#include "downloader/install_run.h"
#include "downloader/progress.h"

namespace quarn::content {

Result<void> begin_content_install(ContentState& state, const std::string& instance_id,
                                   std::string_view refusal) {
  std::lock_guard lock(state.lock);
  if (!state.installing_instances.insert(instance_id).second) return fail(std::string(refusal));
  return {};
}

void mark_content_install(ContentState& state, const std::string& instance_id) {
  std::lock_guard lock(state.lock);
  state.installing_instances.insert(instance_id);
}

void end_content_install(ContentState& state, const std::string& instance_id) {
  std::lock_guard lock(state.lock);
  state.installing_instances.erase(instance_id);
}

Result<ContentInstallGuard> ContentInstallGuard::begin(ContentState& state, const std::string& instance_id,
                                                       std::string_view refusal) {
  QUARN_CHECK(begin_content_install(state, instance_id, refusal));
  return ContentInstallGuard(state, instance_id);
}

ContentInstallGuard ContentInstallGuard::mark(ContentState& state, const std::string& instance_id) {
  mark_content_install(state, instance_id);
  return ContentInstallGuard(state, instance_id);
}

ContentInstallGuard::ContentInstallGuard(ContentInstallGuard&& other) noexcept
    : state_(other.state_), id_(std::move(other.id_)) {
  other.state_ = nullptr;
}

ContentInstallGuard::~ContentInstallGuard() {
  if (state_) end_content_install(*state_, id_);
}

Result<void> require_instance_record(const std::filesystem::path& instance_folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status folder_status = fs::symlink_status(instance_folder, ec);
  if (ec || !fs::is_directory(folder_status)) return fail(kInstanceMissing);
  if (!fs::is_regular_file(fs::symlink_status(instance_folder / "instance.json", ec)) || ec)
    return fail(kInstanceMissing);
  return {};
}

Result<std::uint64_t> finish_content_install(const ContentStaging& staging,
                                             const std::filesystem::path& instance_folder,
                                             const RenameFile& rename, ExistingTarget existing) {
  QUARN_CHECK(require_instance_record(instance_folder));
  return finish_staged_content(staging, instance_folder, rename, existing);
}

std::string thrown_fault_text(const std::exception* fault) {
  if (dynamic_cast<const std::bad_alloc*>(fault)) return downloader::kOutOfMemoryDuringInstall;
  if (fault) return std::string("Error interno durante la instalación: ") + fault->what();
  return "Error interno durante la instalación.";
}

std::string serialize_content_install_result(const ContentInstallResult& result) {
  return json::to_json(result);
}

void report_content_progress(framework::AppHandle& app, const std::string& instance_id,
                             const std::string& status, const std::string& phase, std::uint8_t percent,
                             const std::string& current_file, const std::optional<std::string>& error) {
  // An event nobody can receive changes nothing for the installation.
  downloader::report_install_progress(app, instance_id, status, phase, percent, current_file, error);
}

}  // namespace quarn::content
