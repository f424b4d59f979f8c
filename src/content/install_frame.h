#pragma once
// What every installation into an instance shares, whichever catalogue it comes from: the guard
// that lets one instance run one content or modpack installation at a time, the answer of the
// content-installing commands, the progress and final events of the modpack installations, and the folder
// each kind of content goes to.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "content/content_state.h"
#include "content/staging.h"
#include "framework/app_handle.h"
#include "framework/operation.h"
#include "install/install_run.h"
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

// The phases of a modpack installation, one table per catalogue: its texts and percents, the
// part of the scale its game installation takes, and the texts of its failures.
struct ModpackPhases {
  framework::Phase prepare;    // "{} {}": the loader's name and the game version
  framework::Phase downloads;  // "{}": the files done of their total, as "3/25"
  framework::Phase overrides;
  framework::Phase game;             // the game installation's own 0..100 is shown on this range
  std::string_view failed;           // the phase of the final "error" event
  std::string_view thrown_download;  // before the words of a download that threw
};

// The "installing" events of one modpack installation, placed by its phase table.
class ModpackProgress {
 public:
  ModpackProgress(framework::AppHandle& app, std::string instance_id, const ModpackPhases& phases)
      : app_(app), id_(std::move(instance_id)), phases_(phases) {}

  void prepared(std::string_view loader, std::string_view game_version, const std::string& file) const;
  void overrides() const;
  // The part of the scale the game installation reports on; it leaves the final event to the
  // modpack.
  install::WithinOperation game() const;

  // Runs download(0) … download(count - 1), ten at a time, and waits for all of them. Each one
  // that succeeds reports the downloads phase with the files done of `total` and the current
  // file it answered. Answers how many succeeded, or the first failure in job order.
  Result<std::uint64_t> download_all(std::size_t count, std::uint64_t total,
                                     const std::function<Result<std::string>(std::size_t)>& download) const;

  // Runs `fill` with the instance marked busy (it has just been created), then sends the one
  // final event of the modpack: "installed" when `fill` succeeded, else "error" with the table's
  // phase and the failure (a fault thrown by `fill` included), once the instance is free again.
  // The instance stays as `fill` left it: not installed, as the game installation marks it only
  // at its very end.
  template <class Fill>
  auto fill_new_instance(ContentState& state, Fill&& fill) const -> decltype(fill()) {
    decltype(fill()) filled = fail("");
    {
      const ContentInstallGuard busy = ContentInstallGuard::mark(state, id_);
      filled = framework::catch_install_faults(fill);
    }
    finish(filled ? std::nullopt : std::optional<std::string>(filled.error()));
    return filled;
  }

 private:
  void finish(const std::optional<std::string>& error) const;

  framework::AppHandle& app_;
  std::string id_;
  const ModpackPhases& phases_;
};

// The percent of a download event: round(done / max(total, 1) × span) + start in single
// precision, halves away from zero, at most the phase's end.
std::uint8_t pack_download_percent(std::uint64_t done, std::uint64_t total, const framework::Phase& phase);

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
