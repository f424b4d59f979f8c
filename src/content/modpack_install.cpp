#include "content/modpack_install.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "base/file_error.h"
#include "content/content_state.h"
#include "content/install_guard.h"
#include "framework/operation_faults.h"
#include "framework/parallel.h"
#include "install/install_phases.h"
#include "install/install_run.h"
#include "install/progress.h"
#include "instances/edit.h"
#include "instances/launcher_files.h"
#include "instances/store.h"
#include "instances/unfinished_pack.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"

namespace quarn::content {

namespace {

constexpr std::size_t kModpackDownloadSlots = 10;

// Every path the pack writes, downloads and overrides; a pack must not write a name the disk cannot
// hold, nor one path both as a file and as a folder. Known once the files are, before any download.
Result<std::vector<std::string>> written_paths(const std::vector<PackOverride>& overrides,
                                               const PackFiles& files) {
  std::vector<std::string> written;
  written.reserve(overrides.size() + files.files.size());
  for (const auto& entry : overrides) {
    QUARN_TRY(std::string path, checked_pack_path(entry.path));
    written.push_back(std::move(path));
  }
  for (const auto& file : files.files) written.push_back(file.target);
  QUARN_CHECK(check_pack_paths(written));
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  return written;
}

Result<void> write_marker(const instances::InstanceFolder& folder, const std::string& text) {
  if (auto failed = platform::write_file_atomic_at(folder.fd(), std::string(instances::kModpackRecordFile),
                                                   text, platform::temp_name("quarn-modpack-", ".tmp")))
    return fail("Error guardando " + std::string(instances::kModpackRecordFile) + ": " + failed->cause);
  return {};
}

// Runs download(0) … download(count - 1), ten at a time, and waits for all of them. Each one that
// succeeds reports the downloads phase with the files ended so far of `total` ("3/25", failed ones
// included, as a game installation's downloads count) and the file it answered. Answers how many
// were downloaded, or the first failure in job order.
Result<std::uint64_t> download_pack_files(const framework::OperationReporter& reporter,
                                          const ModpackPhases& phases, std::size_t count, std::uint64_t total,
                                          const std::function<Result<std::string>(std::size_t)>& download) {
  std::vector<std::string> shown(count);  // each written by its own job, read once it ended
  QUARN_CHECK(framework::run_in_parallel({
      .count = count,
      .slots = kModpackDownloadSlots,
      .job = [&](std::size_t i) -> Result<void> {
        QUARN_TRY(shown[i], download(i));
        return {};
      },
      .faults = phases.thrown_download,
      .on_success =
          [&](std::size_t i, std::size_t ended) {
            const std::string counted = std::to_string(ended) + "/" + std::to_string(total);
            reporter.progress(phases.downloads, ended, total, {counted}, shown[i]);
          },
  }));
  return count;
}

// The work while the new instance is held.
Result<ModpackInstalled> fill_instance(framework::AppHandle& app, const ManagedStates& states,
                                       const security::HttpClient& client, const ModpackPlan& plan,
                                       const framework::OperationReporter& progress,
                                       const instances::NewInstance& made,
                                       instances::UnfinishedPack& unfinished) {
  // Everything goes through the folder held from its making, never through its path again.
  const instances::InstanceFolder& folder = made.folder;
  const platform::DiskBarrier barrier(folder.fd());
  QUARN_TRY(const PackFiles files, plan.files());
  QUARN_TRY(const std::vector<std::string> written, written_paths(*plan.overrides, files));
  QUARN_CHECK(instances::record_pack_files(folder, written));

  const auto download = [&](std::size_t i) -> Result<std::string> {
    const PlannedPackFile& file = files.files[i];
    if (!file.fetch) return fail(file.fetch.error());
    QUARN_CHECK(security::fetch_to_file_at(client, *file.fetch, folder.fd(), file.target));
    return file.shown;
  };
  ModpackInstalled installed;
  QUARN_TRY(installed.files,
            download_pack_files(progress, *plan.phases, files.files.size(), files.counted, download));
  installed.skipped = files.skipped;

  progress.step(plan.phases->overrides, {}, "overrides/");
  QUARN_CHECK(write_overrides(folder.fd(), *plan.overrides));
  installed.files += plan.overrides->size();
  if (plan.marker) QUARN_CHECK(write_marker(folder, *plan.marker));
  // Every file of the pack is on the disk before the instance stops being unfinished.
  if (const std::error_code ec = barrier.flush())
    return fail("No se pudieron guardar en el disco los archivos del modpack: " + file_error_text(ec));
  QUARN_CHECK(unfinished.finish());
  // The game's own 0..100 on the last part of the modpack's bar, the whole scale (the modpack runs
  // on its own); the modpack sends the final event.
  const framework::Phase& game = plan.phases->game;
  QUARN_CHECK(install::install_instance_and_mark(
      app, states.instances, states.install,
      install::GameInstallRequest{made.id, folder.path(), plan.instance.version, plan.instance.loader,
                                  plan.instance.loader_version, plan.java_path,
                                  framework::PercentSpan{}.nested(game.start, game.end())},
      install::FinalEvent::LeftToParent));
  return installed;
}

}  // namespace

Result<ModpackInstalled> run_modpack_install(framework::AppHandle& app, const ManagedStates& states,
                                             const security::HttpClient& client, const ModpackPlan& plan) {
  // Known as unfinished from its first moment, so that no other run installs half of it. Its
  // picture comes over the pack's own client.
  std::optional<instances::IconDownload> icon;
  if (plan.icon_url) icon.emplace(instances::IconDownload{client, *plan.icon_url});
  QUARN_TRY(instances::NewInstance made,
            instances::create_announced_instance(
                app, states.instances,
                {.record = plan.instance, .icon = std::move(icon), .unfinished_pack = true}));
  const framework::OperationReporter progress = install::install_reporter(app, made.id.text());
  progress.step(plan.phases->prepare, {instances::loader_name(plan.instance.loader), plan.instance.version},
                std::string(plan.index_file));

  // The new instance is held while it is filled; the one final event of the modpack follows once
  // it is free again: "installed", or "error" with the table's phase and the failure (a thrown
  // fault included). A failed instance stays as it was left: not installed, as the game
  // installation marks it only at its very end.
  Result<ModpackInstalled> filled = framework::run_operation(
      install::kInstallFaults,
      [&]() -> Result<ModpackInstalled> {
        const ContentInstallGuard busy = ContentInstallGuard::mark(states.content, made.id);
        Result<instances::UnfinishedPack>& unfinished = *made.unfinished;
        if (!unfinished) return fail(unfinished.error());
        return fill_instance(app, states, client, plan, progress, made, *unfinished);
      },
      [&](const Result<ModpackInstalled>& outcome) {
        install::report_install_end(progress,
                                    outcome ? std::nullopt : std::optional<std::string>(outcome.error()),
                                    plan.phases->failed);
      });
  if (!filled) return filled.take_error();

  QUARN_TRY(filled->instance, instances::load_instance(made.folder));
  instances::emit_instances_changed(app);
  return filled;
}

}  // namespace quarn::content
