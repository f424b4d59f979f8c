/*
 * Turns the bytes of a Modrinth modpack into an installed instance. The catalogue command and the
 * local import differ in how they get the archive and what they put in MrpackSource; both then
 * call install_mrpack_archive. There prepare reads the pack and settles its plan, download jobs
 * and paths, and only after that does run_modpack_install receive a ModpackPlan. That plan borrows
 * from the prepared pack, which therefore has to outlive the run. A failing step returns its error
 * at once through QUARN_TRY, so the steps after it do not run.
 */
#include "modrinth/mrpack_install.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_error.h"
#include "base/utf8.h"
#include "content/catalogue_file_fetch.h"
#include "content/loader_names.h"
#include "content/modpack_install.h"
#include "content/pack_paths.h"
#include "modrinth/api.h"
#include "modrinth/hosts.h"
#include "platform/atomic_file.h"

namespace quarn::modrinth {

namespace fs = std::filesystem;

namespace {

// The install plan holds a pointer to this table, so it must have static lifetime.
constexpr content::ModpackPhases kModrinthModpackPhases{
    .prepare = {"Preparando modpack ({} {})", 3, 0},
    .downloads = {"Descargando mods del modpack ({})", 5, 40},
    .overrides = {"Aplicando configuraciones y overrides del modpack", 47, 0},
    .game = {"", 47, 53},
    .failed = "Error instalando modpack",
    .thrown_download = {.thrown = "Fallo en descarga paralela del modpack: {}",
                        .unknown = "Fallo en descarga paralela del modpack: excepción desconocida"},
};

// Everything of the pack, checked before the instance exists.
struct PreparedPack {
  // Kept whole after the jobs are made: the install plan points at its overrides, and the marker
  // and the name are taken from its index.
  MrpackContents contents;
  MrpackPlan plan;
  std::vector<ModpackFileJob> jobs;  // the client's files, in index order
};

// Goes from the pack as a whole to its single files: archive, then index rules, then one job per
// client file, then the paths. The first fault ends it, and since app and states are not passed
// in, a rejected pack has touched neither.
Result<PreparedPack> prepare(std::string archive, const MrpackReadLimits& limits) {
  QUARN_TRY(MrpackContents contents, read_mrpack_archive(archive, limits));
  archive = std::string();  // the overrides are copies; the archive is not needed any more
  QUARN_TRY(MrpackPlan plan, plan_mrpack(contents.index));
  std::vector<ModpackFileJob> jobs;
  std::vector<std::string> written;
  for (const auto& file : contents.index.files) {
    // Skipped before prepare_mrpack_file, so a bad path or a disallowed URL on a file the client
    // does not install cannot fail the pack. Three files of which one has env.client "unsupported"
    // give two jobs.
    if (!is_client_file(file)) continue;
    QUARN_TRY(ModpackFileJob job, prepare_mrpack_file(file));
    // Copied here because the next line moves the job away.
    written.push_back(job.relative_path);
    jobs.push_back(std::move(job));
  }
  for (const auto& entry : contents.overrides) {
    QUARN_TRY(std::string path, content::checked_pack_path(entry.path));
    written.push_back(std::move(path));
  }
  // Downloads and overrides land in the same instance, so their paths are checked as one list, and
  // only once both loops have filled it.
  QUARN_CHECK(content::check_pack_paths(written));
  return PreparedPack{std::move(contents), std::move(plan), std::move(jobs)};
}

// The ids are written as a pair: with a project id but no version id, both members become null.
// The keys are present either way, so a reader of the marker finds the same shape for a catalogue
// pack and a local one.
std::string marker_text(const MrpackDependencies& dependencies, const MrpackSource& source) {
  nlohmann::json marker = nlohmann::json::object();
  marker["dependencies"] = dependencies.sorted();
  const bool has_ids = source.project_id && source.version_id;
  marker["projectId"] = has_ids ? nlohmann::json(*source.project_id) : nlohmann::json(nullptr);
  marker["versionId"] = has_ids ? nlohmann::json(*source.version_id) : nlohmann::json(nullptr);
  return marker.dump(2);
}

// The index's client files, each from its allowed host and verified by its digest.
content::PackFiles pack_files(const std::vector<ModpackFileJob>& jobs) {
  content::PackFiles files;
  files.files.reserve(jobs.size());
  for (const ModpackFileJob& job : jobs) {
    // The file goes to the checked relative_path; index_path keeps the index's own spelling. The
    // host list and the byte limit are the same for each job, whatever its URL.
    files.files.push_back({job.relative_path, job.index_path,
                           content::pack_file_fetch({job.url, job.digest, job.algorithm, job.index_path},
                                                    MODPACK_DOWNLOAD_HOSTS, kModrinthFileMaxBytes)});
  }
  // Each job counts, so 12 client files give a count of 12; overrides are not part of it.
  files.counted = jobs.size();
  return files;
}

}  // namespace

Result<instances::InstanceInstallResult> install_mrpack_archive(
    framework::AppHandle& app, const content::ManagedStates& states, std::string archive,
    const MrpackSource& source, const security::HttpClient& client, const MrpackReadLimits& limits) {
  // Must stay alive and unmoved until run_modpack_install returns: install.overrides points into
  // it and the install.files callback captures it by reference.
  QUARN_TRY(const PreparedPack pack, prepare(std::move(archive), limits));
  const MrpackPlan& plan = pack.plan;

  content::ModpackPlan install;
  install.phases = &kModrinthModpackPhases;
  install.instance.name = mrpack_instance_name(source.preferred_name, pack.contents.index, plan);
  install.instance.icon = std::string(content::loader_icon(plan.loader));
  install.instance.version = plan.game_version;
  install.instance.loader = plan.loader;
  install.instance.loader_version = plan.loader_version;
  install.icon_url = source.icon_url;
  install.index_file = "modrinth.index.json";
  install.overrides = &pack.contents.overrides;
  // Has no failing path of its own, since prepare has already built the jobs; the Result is there
  // for the callback's signature.
  install.files = [&pack]() -> Result<content::PackFiles> { return pack_files(pack.jobs); };
  install.marker = marker_text(pack.contents.index.dependencies, source);
  install.java_path = source.java_path;
  QUARN_TRY(content::ModpackInstalled installed, content::run_modpack_install(app, states, client, install));

  // A reference into installed, so the message has to be finished before the return statement
  // moves the instance out. The version shown after the loader's name is the game version, not the
  // loader's.
  const instances::Instance& stored = installed.instance;
  std::string message = "Modpack «" + stored.name + "» instalado (" + std::to_string(installed.files) +
                        " archivos + " + std::string(instances::loader_name(stored.loader)) + " " +
                        stored.version + "). Listo para jugar.";
  return instances::InstanceInstallResult{std::move(installed.instance), installed.files, std::move(message)};
}

// Checks run from cheap to costly: the id's form, the project's type, the version's owner, and
// only then the .mrpack download.
Result<instances::InstanceInstallResult> install_modrinth_modpack(
    framework::AppHandle& app, const content::ManagedStates& states, std::string_view project_id,
    const std::optional<std::string>& version_id, const std::optional<std::string>& java_path) {
  // The id becomes part of the request path below, so it is validated before any URL is built;
  // version_id gets the same treatment.
  QUARN_TRY(const std::string project, validate_modrinth_id(project_id));
  QUARN_TRY(const auto client,
            security::build_http_client(content::kModpackTimeoutSeconds, app.network_overrides()));
  const std::string base(MODRINTH_API_BASE);
  QUARN_TRY(const ModrinthProject info, fetch_modrinth_project(*client, base + "/project/" + project));
  if (info.project_type != "modpack") return fail("El proyecto seleccionado no es un modpack (.mrpack).");

  ModrinthVersion version;
  if (!version_id) {
    QUARN_TRY(std::vector<ModrinthVersion> versions,
              fetch_modrinth_versions(*client, base + "/project/" + project + "/version"));
    if (versions.empty()) return fail("Este modpack no tiene versiones disponibles para descargar.");
    // Takes the first entry in the order of the reply, with no comparison of dates or version
    // types; the check above guarantees there is one.
    version = std::move(versions.front());
  } else {
    QUARN_TRY(const std::string id, validate_modrinth_id(*version_id));
    QUARN_TRY(version, fetch_modrinth_version(*client, base + "/version/" + id));
  }
  // A version is fetched by its id alone, so the reply may belong to another project. The
  // comparison is of exact text: project_id has to be the id that the service writes in its
  // versions.
  if (version.project_id != project) return fail("La versión no coincide con el modpack solicitado.");
  QUARN_TRY(DownloadedFile file, download_modrinth_file(*client, version, ".mrpack"));

  MrpackSource source;
  source.preferred_name = info.title;
  source.icon_url = info.icon_url;
  source.project_id = project;
  // The id from the reply, not the argument, so the marker names the chosen version even when the
  // caller gave none.
  source.version_id = version.id;
  source.java_path = java_path;
  return install_mrpack_archive(app, states, std::move(file.bytes), source, *client);
}

// "packs/My Pack.mrpack" gives "My Pack" and "a.b.mrpack" gives "a.b", while a bare ".mrpack" has
// no extension to drop and stays as it is. A path ending in a slash has no last component and
// gives nothing, as does a name that is not UTF-8.
std::optional<std::string> local_pack_name(const std::string& path) {
  const fs::path name = fs::path(path).filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string stem = name.stem().string();
  if (stem.empty() || !is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

Result<instances::InstanceInstallResult> import_local_mrpack(framework::AppHandle& app,
                                                             const content::ManagedStates& states,
                                                             const std::string& mrpack_path,
                                                             const std::optional<std::string>& java_path) {
  std::error_code ec;
  const fs::file_status status = fs::status(mrpack_path, ec);
  // A missing file can show in ec or only in the status, so the message falls back to the "no such
  // file" error when ec is empty.
  if (ec || !fs::exists(status)) {
    const std::string cause =
        file_error_text(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
    return fail("No se pudo leer el archivo .mrpack: " + cause);
  }
  // The size is asked only of a regular file; a folder or a pipe gets 0 and is turned away by the
  // type test below. Exactly 268,435,456 bytes still pass, one more does not.
  const auto size = fs::is_regular_file(status) ? fs::file_size(mrpack_path, ec) : 0;
  if (!fs::is_regular_file(status) || ec || size > LOCAL_MRPACK_MAX_BYTES)
    return fail("El archivo .mrpack no es válido o supera los 256 MB.");
  std::string error;
  // The limit is given again because the file may have grown or been replaced since its size was
  // taken.
  auto bytes = platform::read_file(mrpack_path, &error, LOCAL_MRPACK_MAX_BYTES);
  if (!bytes) return fail("Error leyendo .mrpack: " + error);

  QUARN_TRY(const auto client,
            security::build_http_client(content::kModpackTimeoutSeconds, app.network_overrides()));
  MrpackSource source;
  // When the file name gives nothing, the instance name falls to the index. The ids stay unset, so
  // the marker holds null for both.
  source.preferred_name = local_pack_name(mrpack_path);
  source.java_path = java_path;
  return install_mrpack_archive(app, states, std::move(*bytes), source, *client);
}

}  // namespace quarn::modrinth
