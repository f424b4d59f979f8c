#include "content/modpack_install.h"

#include <algorithm>
#include <filesystem>

#include "install/install_run.h"
#include "instances/edit.h"
#include "instances/icons.h"
#include "instances/paths.h"
#include "instances/store.h"
#include "instances/unfinished_pack.h"
#include "platform/atomic_file.h"

namespace quarn::content {

namespace {

namespace fs = std::filesystem;

// Every path the pack writes, downloads and overrides; a pack must not write one path both as a
// file and as a folder. Known once the files are, before any download.
Result<std::vector<std::string>> written_paths(const std::vector<PackOverride>& overrides,
                                               const PackFiles& files) {
  std::vector<std::string> written;
  written.reserve(overrides.size() + files.files.size());
  for (const auto& entry : overrides) {
    QUARN_TRY(std::string path, checked_pack_path(entry.path));
    written.push_back(std::move(path));
  }
  for (const auto& file : files.files) written.push_back(file.target);
  QUARN_CHECK(check_file_and_folder_clash(written));
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  return written;
}

Result<void> write_marker(const fs::path& folder, const std::string& text) {
  if (auto failed = platform::write_file_atomic(folder / kModpackMarker, text,
                                                platform::temp_name("quarn-modpack-", ".tmp")))
    return fail(std::string("Error guardando ") + kModpackMarker + ": " + failed->cause);
  return {};
}

// The work while the new instance is held.
Result<ModpackInstalled> fill_instance(framework::AppHandle& app, const ContentStates& states,
                                       const security::HttpClient& client, const ModpackPlan& plan,
                                       const framework::OperationReporter& progress,
                                       const instances::InstanceId& id,
                                       instances::UnfinishedPack& unfinished) {
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, id));
  QUARN_TRY(const PackFiles files, plan.files());
  QUARN_TRY(const std::vector<std::string> written, written_paths(*plan.overrides, files));
  QUARN_CHECK(instances::record_pack_files(folder, written));

  const auto download = [&](std::size_t i) -> Result<std::string> {
    const PlannedPackFile& file = files.files[i];
    if (!file.fetch) return fail(file.fetch.error());
    QUARN_CHECK(security::fetch_to_file(client, *file.fetch, folder / file.target));
    return file.shown;
  };
  ModpackInstalled installed;
  QUARN_TRY(installed.files,
            download_pack_files(progress, *plan.phases, files.files.size(), files.counted, download));
  installed.skipped = files.skipped;

  progress.step(plan.phases->overrides, {}, "overrides/");
  QUARN_CHECK(write_overrides(folder, *plan.overrides));
  installed.files += plan.overrides->size();
  if (plan.marker) QUARN_CHECK(write_marker(folder, *plan.marker));
  QUARN_CHECK(unfinished.finish());
  QUARN_CHECK(install::install_instance_and_mark(
      app, states.instances, states.install, id, plan.instance.version, plan.instance.loader,
      plan.instance.loader_version, plan.java_path, modpack_game(progress, *plan.phases)));
  return installed;
}

}  // namespace

Result<ModpackInstalled> run_modpack_install(framework::AppHandle& app, const ContentStates& states,
                                             const security::HttpClient& client, const ModpackPlan& plan) {
  const instances::InstanceId id = instances::InstanceId::generate();
  QUARN_TRY(const instances::Instance created,
            instances::create_instance_on_disk(app, states.instances, plan.instance, id));
  // Known as unfinished from its first moment, so that no other run installs half of it.
  QUARN_TRY(const fs::path folder, instances::instance_dir(app, id));
  Result<instances::UnfinishedPack> unfinished = instances::UnfinishedPack::begin(folder);
  if (plan.icon_url) instances::set_instance_icon_from_url(app, states.instances, id, *plan.icon_url);
  instances::emit_instances_changed(app);
  const framework::OperationReporter progress = install::install_reporter(app, id.text());
  progress.step(plan.phases->prepare, {instances::loader_name(plan.instance.loader), plan.instance.version},
                std::string(plan.index_file));

  Result<ModpackInstalled> filled =
      fill_new_instance(progress, *plan.phases, states.content, id.text(), [&]() -> Result<ModpackInstalled> {
        if (!unfinished) return fail(unfinished.error());
        return fill_instance(app, states, client, plan, progress, id, *unfinished);
      });
  if (!filled) return filled.take_error();

  QUARN_TRY(filled->instance, instances::load_instance(folder));
  instances::emit_instances_changed(app);
  return filled;
}

}  // namespace quarn::content
