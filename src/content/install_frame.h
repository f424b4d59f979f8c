#pragma once
// What every installation into an instance shares, whichever catalogue it comes from: the guard
// that lets one instance run one content or modpack installation at a time, the answer of the
// content-installing commands, the progress event of the modpack installations, and the folder
// each kind of content goes to.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_state.h"
#include "content/staging.h"
#include "framework/app_handle.h"
#include "json/json.h"

namespace quarn::content {

// Refusal of a second Modrinth content installation into one instance.
inline constexpr const char* kModrinthInstallBusy =
    "Ya hay otra instalación de contenido en curso en esta instancia.";
// Refusal of a second CurseForge content installation into one instance.
inline constexpr const char* kCurseForgeInstallBusy = "Ya hay otra instalación en curso en esta instancia.";

// Marks the instance busy, or fails with `refusal` when it already is (the mark then stays with
// the installation that holds it). The id is the validated canonical text.
Result<void> begin_content_install(ContentState& state, const std::string& instance_id,
                                   std::string_view refusal);
// Marks an instance that a modpack installation has just created; it cannot be busy yet.
void mark_content_install(ContentState& state, const std::string& instance_id);
// Frees the instance; freeing a free one does nothing.
void end_content_install(ContentState& state, const std::string& instance_id);

// Holds an instance's mark from a successful begin (or mark) until it goes out of scope, so
// every way out of an installation, a thrown fault included, frees the instance exactly once.
class ContentInstallGuard {
 public:
  static Result<ContentInstallGuard> begin(ContentState& state, const std::string& instance_id,
                                           std::string_view refusal);
  static ContentInstallGuard mark(ContentState& state, const std::string& instance_id);
  ContentInstallGuard(ContentInstallGuard&& other) noexcept;
  ContentInstallGuard& operator=(ContentInstallGuard&&) = delete;
  ContentInstallGuard(const ContentInstallGuard&) = delete;
  ~ContentInstallGuard();

 private:
  ContentInstallGuard(ContentState& state, std::string instance_id)
      : state_(&state), id_(std::move(instance_id)) {}
  ContentState* state_;
  std::string id_;
};

// Answered when the instance's record is not on disk (the instances module's text).
inline constexpr const char* kInstanceMissing = "La instancia no existe en disco.";

// Content goes only into an instance whose record is on disk: a folder made for a deleted
// instance would hold the files and show up nowhere. Checked before anything is fetched or
// written.
Result<void> require_instance_record(const std::filesystem::path& instance_folder);

// The end of a content installation into an existing instance: the record is checked again (it
// may have been deleted while the files came in), then the staged files are moved in all or
// nothing, a different file in the way as `existing` says. Answers how many files were moved.
Result<std::uint64_t> finish_content_install(const ContentStaging& staging,
                                             const std::filesystem::path& instance_folder,
                                             const RenameFile& rename = {},
                                             ExistingTarget existing = ExistingTarget::Refuse);

// The answer of the commands that install content into an existing instance.
struct ContentInstallResult {
  std::string message;
  std::uint64_t files_installed = 0;

  static constexpr auto json_fields() {
    using namespace quarn::json;
    using R = ContentInstallResult;
    return record<R>("ContentInstallResult", required("message", &R::message),
                     required("filesInstalled", &R::files_installed));
  }
};

std::string serialize_content_install_result(const ContentInstallResult& result);

// Emits install-progress for a modpack installation with exactly these values (the caller keeps
// its percent within 0..100). A failure to emit is passed over.
void report_content_progress(framework::AppHandle& app, const std::string& instance_id,
                             const std::string& status, const std::string& phase, std::uint8_t percent,
                             const std::string& current_file, const std::optional<std::string>& error);

// The text a thrown fault leaves as the failure of an installation, as in the game installation.
std::string thrown_fault_text(const std::exception* fault);

// Fills the instance a modpack installation has just created, with the instance marked busy
// while `fill` runs. Every failure, a fault thrown by `fill` included, ends the run with one
// "error" event of `error_phase`, sent once the instance is free again, and the failure as the
// answer; the instance stays as `fill` left it (not installed, as the game installation marks it
// only at its very end).
template <class Fill>
auto fill_new_instance(framework::AppHandle& app, ContentState& state, const std::string& instance_id,
                       const std::string& error_phase, Fill&& fill) -> decltype(fill()) {
  decltype(fill()) filled = fail("");
  {
    const ContentInstallGuard busy = ContentInstallGuard::mark(state, instance_id);
    try {
      filled = fill();
    } catch (const std::exception& e) {
      filled = fail(thrown_fault_text(&e));
    } catch (...) {
      filled = fail(thrown_fault_text(nullptr));
    }
  }
  if (!filled) report_content_progress(app, instance_id, "error", error_phase, 0, "", filled.error());
  return filled;
}

// The kinds of content and the folder of the instance each goes to.
enum class ContentKind { Mod, ResourcePack, ShaderPack, DataPack, World };

constexpr std::string_view content_folder(ContentKind kind) {
  switch (kind) {
    case ContentKind::Mod:
      return "mods";
    case ContentKind::ResourcePack:
      return "resourcepacks";
    case ContentKind::ShaderPack:
      return "shaderpacks";
    case ContentKind::DataPack:
      return "datapacks";
    case ContentKind::World:
      return "saves";
  }
  return "mods";
}

}  // namespace quarn::content
