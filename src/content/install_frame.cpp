/*
 * Keeps track of busy instances, checks and completes content installations, and reports the
 * progress of modpack installations. The busy set in ContentState is shared between installations
 * and is touched here only under its lock; ContentInstallGuard pairs a mark with its removal.
 * ModpackProgress places its events by the phase table it was given, and its final event goes out
 * after the guard has freed the instance.
 */
#include "content/install_frame.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

#include "content/modpack_download.h"
#include "framework/parallel.h"
#include "install/progress.h"

namespace quarn::content {

Result<void> begin_content_install(ContentState& state, const std::string& instance_id,
                                   std::string_view refusal) {
  std::lock_guard lock(state.lock);
  // The insertion is both test and mark under one lock, so of two installations starting together
  // only one gets through.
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
  // A refusal returns before a guard exists; otherwise its destructor would erase the mark of the
  // installation already running.
  QUARN_CHECK(begin_content_install(state, instance_id, refusal));
  return ContentInstallGuard(state, instance_id);
}

ContentInstallGuard ContentInstallGuard::mark(ContentState& state, const std::string& instance_id) {
  mark_content_install(state, instance_id);
  return ContentInstallGuard(state, instance_id);
}

ContentInstallGuard::ContentInstallGuard(ContentInstallGuard&& other) noexcept
    : state_(other.state_), id_(std::move(other.id_)) {
  // The emptied guard no longer frees anything on destruction, so the mark lives on with the new
  // guard alone.
  other.state_ = nullptr;
}

ContentInstallGuard::~ContentInstallGuard() {
  if (state_) end_content_install(*state_, id_);
}

Result<void> require_instance_record(const std::filesystem::path& instance_folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Links are not followed here or for the record below: the folder must be a real directory and
  // the record a real file.
  const fs::file_status folder_status = fs::symlink_status(instance_folder, ec);
  if (ec || !fs::is_directory(folder_status)) return fail(kInstanceMissing);
  if (!fs::is_regular_file(fs::symlink_status(instance_folder / "instance.json", ec)) || ec)
    return fail(kInstanceMissing);
  return {};
}

Result<std::uint64_t> finish_content_install(const ContentStaging& staging,
                                             const std::filesystem::path& instance_folder,
                                             const RenameFile& rename, ExistingTarget existing) {
  // Must come before the move, which would otherwise put files into the folder of an instance
  // deleted in the meantime.
  QUARN_CHECK(require_instance_record(instance_folder));
  return finish_staged_content(staging, instance_folder, rename, existing);
}

std::string serialize_content_install_result(const ContentInstallResult& result) {
  return json::to_json(result);
}

void report_content_progress(framework::AppHandle& app, const std::string& instance_id,
                             const std::string& status, const std::string& phase, std::uint8_t percent,
                             const std::string& current_file, const std::optional<std::string>& error) {
  // An event nobody can receive changes nothing for the installation.
  install::report_install_progress(app, instance_id, status, phase, percent, current_file, error);
}

// Reports the start of the prepare phase, with the loader and game version filled into its text in
// that order.
void ModpackProgress::prepared(std::string_view loader, std::string_view game_version,
                               const std::string& file) const {
  report_content_progress(app_, id_, "installing", phases_.prepare.shown({loader, game_version}),
                          phases_.prepare.start, file, std::nullopt);
}

void ModpackProgress::overrides() const {
  report_content_progress(app_, id_, "installing", phases_.overrides.shown(), phases_.overrides.start,
                          "overrides/", std::nullopt);
}

install::WithinOperation ModpackProgress::game() const {
  // Maps the game installation's own 0 to 100 onto the range from the game phase's start to its
  // end.
  return {framework::PercentSpan{}.nested(phases_.game.start, phases_.game.end())};
}

Result<std::uint64_t> ModpackProgress::download_all(
    std::size_t count, std::uint64_t total,
    const std::function<Result<std::string>(std::size_t)>& download) const {
  // A count and its event go out together, in the order of the counts: files that end at once
  // would otherwise send their events in any order and the bar would go back.
  std::mutex counting;
  // Changed only while `counting` is held.
  std::uint64_t done = 0;
  QUARN_CHECK(framework::run_in_parallel({
      .count = count,
      .slots = MODPACK_DOWNLOAD_SLOTS,
      .job = [&](std::size_t i) -> Result<void> {
        // Runs outside the lock, so downloads overlap and only the counting and its event wait for
        // each other. A failed download returns here, neither counted nor reported.
        QUARN_TRY(const std::string file, download(i));
        const std::lock_guard lock(counting);
        const std::uint64_t now = ++done;
        const std::string counted = std::to_string(now) + "/" + std::to_string(total);
        report_content_progress(app_, id_, "installing", phases_.downloads.shown({counted}),
                                pack_download_percent(now, total, phases_.downloads), file, std::nullopt);
        return {};
      },
      .fault_text =
          [this](const std::exception* fault) {
            // The pointer is null when what was thrown is not a std::exception, so there are no
            // words to quote.
            return std::string(phases_.thrown_download) + (fault ? fault->what() : "excepción desconocida");
          },
  }));
  // The parallel run has ended by now, so the count is read without the lock.
  return done;
}

// Without an error the installation is reported as installed; with one, the event carries the
// table's failure phase.
void ModpackProgress::finish(const std::optional<std::string>& error) const {
  install::report_install_end(app_, id_, error, phases_.failed);
}

std::uint8_t pack_download_percent(std::uint64_t done, std::uint64_t total, const framework::Phase& phase) {
  // A total of 0 is taken as 1, which avoids dividing by zero. With 3 of 25 done and a span of 60,
  // q is 7.2, which rounds to 7; a start of 10 then gives 17 percent.
  const float q = static_cast<float>(done) / static_cast<float>(std::max<std::uint64_t>(total, 1)) *
                  static_cast<float>(phase.span);
  // The clamp keeps the conversion to an integer within range even when done is far above total.
  const float n = std::clamp(std::round(q), 0.0f, 255.0f);
  // The sum is formed as unsigned and capped at the phase's end before narrowing, so it cannot
  // wrap around in eight bits.
  return static_cast<std::uint8_t>(std::min<unsigned>(phase.end(), static_cast<unsigned>(n) + phase.start));
}

}  // namespace quarn::content
