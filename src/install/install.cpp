/*
 * Installs one game version, with an optional mod loader, by running a fixed chain of steps that
 * stops at the first failure. The official manifest leads to a version profile, which drives the
 * client jar, the libraries with their natives, and the assets. Planning steps turn profile
 * entries into lists of download jobs, and later steps fetch those lists in batches and then
 * unpack or copy the files. The steps share folder paths, an HTTP client and an open descriptor of
 * the instance's folder as members, each set by an early step, so the order in run must hold.
 * Success is reported only after everything written has been flushed to disk.
 */
#include "install/install.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_error.h"
#include "base/log.h"
#include "install/downloads.h"
#include "install/game_files.h"
#include "install/hosts.h"
#include "install/install_phases.h"
#include "install/libraries.h"
#include "install/loaders.h"
#include "install/metadata.h"
#include "install/natives.h"
#include "install/platform_rules.h"
#include "install/progress.h"
#include "install/rules.h"
#include "install/version_profile.h"
#include "instances/launcher_files.h"
#include "instances/paths.h"
#include "json/json.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"
#include "platform/no_links.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"
#include "security/fetch.h"
#include "security/safe_path.h"

namespace quarn::install {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string sys_error(const std::error_code& ec) {
  return file_error_text(ec);
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again: replacing "a" with "aa" in "bab" gives "baab" and stops. The searched text
// must not be empty, because find would then match at every position and the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// What the library steps hand to each other. plan_official_libraries creates it, loader_step
// appends to it, and download_libraries and unpack_natives read it.
struct LibraryPlan {
  // The order matters: of two jobs with the same destination, the later one is used by
  // download_libraries.
  std::vector<DownloadJob> jobs;
  // Each jar here also has a job in the list above with the same destination, so it is on disk by
  // the time unpack_natives opens it.
  std::vector<NativesJar> natives;
};

// Downloads and names are kept apart because several names can share one content hash: the object
// is fetched once, while the legacy copies need every name.
struct AssetPlan {
  std::map<std::string, DownloadJob> jobs;                 // by SHA-1: each object once
  std::vector<std::pair<std::string, std::string>> names;  // (name, SHA-1), names ascending
  bool virtual_copy = false;
  bool resources_copy = false;
};

// State for a single run. prepare_folders sets the core, libraries and instance folders, run sets
// the client and the download function, and fetch_version_profile sets the version folder; a step
// that uses one of them must come after the step that sets it. The app handle and the natives
// locks are held by reference and must outlive the object.
class Installation {
 public:
  Installation(framework::AppHandle& app, NativesLocks& natives_locks, const GameInstallRequest& request)
      : app_(app),
        natives_locks_(natives_locks),
        reporter_(install_reporter(app, request.instance_id.text(), request.span)),
        instance_id_(request.instance_id),
        instance_dir_(request.folder),
        held_folder_(request.folder_fd),
        version_(request.version),
        loader_(request.loader),
        loader_name_(instances::loader_name(request.loader)),
        loader_version_(request.loader_version),
        java_path_(request.java_path) {}

  // The macros return the failure of a step at once, so later steps can rely on the files and
  // members of earlier ones. Files already written by then stay where they are; nothing here rolls
  // them back.
  Result<std::string> run() {
    QUARN_CHECK(prepare_folders());
    QUARN_TRY(client_, security::build_http_client(kInstallTimeoutSeconds, app_.network_overrides()));
    // The download function is built on the client, so it can be made only once the client exists,
    // and batch must not be called before this.
    download_ = verified_download(*client_);

    progress(kGameInstallPhases.manifest, "version_manifest_v2.json");
    QUARN_TRY(ManifestVersion entry, find_version());
    QUARN_TRY(const VersionProfile profile, fetch_version_profile(entry));
    QUARN_CHECK(download_client(profile));
    QUARN_TRY(LibraryPlan plan, plan_official_libraries(profile));
    // Has to follow the official plan: its jobs are appended to the same list, and being later is
    // what makes a loader library win over an official one at the same path.
    QUARN_CHECK(loader_step(plan));
    QUARN_CHECK(download_libraries(plan));
    QUARN_CHECK(unpack_natives(plan));
    std::string index_id;
    QUARN_TRY(const AssetIndex index, fetch_asset_index(profile, index_id));
    QUARN_TRY(AssetPlan assets, plan_assets(index));
    QUARN_CHECK(download_assets(assets));
    QUARN_CHECK(copy_legacy_assets(assets, index_id));
    // Must stay last, after the final write. The caller marks the instance's record installed as
    // soon as this function returns success.
    QUARN_CHECK(files_on_disk());
    return "Instancia " + instance_id_.text() + " instalada y verificada (SHA-1).";
  }

 private:
  void progress(const framework::Phase& phase, const std::string& file) { reporter_.step(phase, {}, file); }

  // A phase gives the batch its starting percent and its width. The client phase starts at 5 with
  // width 15 and so ends at 20; the libraries start at 35 with width 30 and end at 65, where the
  // assets begin.
  Result<void> batch(const framework::Phase& phase, const std::vector<DownloadJob>& jobs) {
    return download_all_verified(reporter_, download_, phase, jobs);
  }

  Result<void> prepare_folders() {
    fs::path data = app_.data_dir();
    // Checked before joining, because an empty base would turn the core folder into a path
    // relative to the working directory.
    if (data.empty()) return fail("No se pudo obtener app_data_dir: no hay carpeta de datos de usuario");
    core_ = minecraft_core_dir(data);
    std::error_code ec;
    fs::create_directories(core_, ec);
    if (ec) return fail("No se pudo crear minecraft_core: " + sys_error(ec));
    // The folder the run holds, else the one at the instance's path, made when missing; the
    // installer's own files in it are written through this descriptor alone.
    if (held_folder_ < 0) {
      fs::create_directories(instance_dir_, ec);
      if (ec) return fail("No se pudo crear carpeta de instancia: " + sys_error(ec));
    }
    // A held descriptor is duplicated, so folder_ can close its own copy while the caller's stays
    // open. Without one, the folder is opened by path, and O_NOFOLLOW makes the open fail if the
    // last component is a symbolic link.
    folder_.reset(held_folder_ >= 0
                      ? ::fcntl(held_folder_, F_DUPFD_CLOEXEC, 0)
                      : ::open(instance_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_)
      return fail("No se pudo crear carpeta de instancia: " + sys_error({errno, std::generic_category()}));
    libraries_ = libraries_dir(core_);
    // The shared game files and the instance's own.
    barriers_.emplace_back(core_);
    // The barriers are set up before the first download or write, and files_on_disk flushes both
    // once the last step is done.
    barriers_.emplace_back(folder_.get());
    return {};
  }

  // Every file this installation wrote is on the disk before anything says it is installed.
  Result<void> files_on_disk() {
    // The first barrier that cannot be flushed fails the whole installation, even though every
    // file has been downloaded by then.
    for (const platform::DiskBarrier& barrier : barriers_)
      if (const std::error_code ec = barrier.flush())
        return fail("No se pudieron guardar en el disco los archivos de la instalación: " + sys_error(ec));
    return {};
  }

  Result<ManifestVersion> find_version() {
    QUARN_TRY(VersionManifest manifest, fetch_manifest(*client_, kVersionManifestUrl));
    auto entry = find_manifest_version(std::move(manifest), version_);
    if (!entry) return fail("La versión " + version_ + " no existe en el manifiesto oficial.");
    return std::move(*entry);
  }

  // Also sets version_dir_, which download_client and unpack_natives use, so it must run before
  // them. The profile is stored under its version's name, then read back and parsed from that
  // file, so what is parsed is what stays on disk. For version "1.20.1" the file is 1.20.1.json.
  Result<VersionProfile> fetch_version_profile(const ManifestVersion& entry) {
    QUARN_TRY(version_dir_, version_dir(core_, version_));
    std::error_code ec;
    fs::create_directories(version_dir_, ec);
    if (ec) return fail("No se pudo crear directorio de versión: " + sys_error(ec));
    fs::path target = version_dir_ / (version_ + ".json");
    // The expected hash comes from the manifest entry, which ties the profile to the manifest that
    // was just fetched.
    QUARN_CHECK(security::download_verified_file(*client_, entry.url, GAME_DOWNLOAD_HOSTS, target, entry.sha1,
                                                 version_ + ".json", kProfileCap));
    std::string error;
    auto text = platform::read_file(target, &error);
    if (!text) return fail("No se pudo leer el perfil oficial: " + error);
    auto profile = read_version_profile_text(*text);
    if (!profile) return fail("Perfil oficial de versión inválido: " + profile.error());
    return std::move(profile).value();
  }

  Result<void> download_client(const VersionProfile& profile) {
    // Points into the profile, which run keeps alive for the whole call. It is null when either
    // the downloads section or its client entry is absent, and both cases end in the same error as
    // a missing URL.
    const ProfileFile* client =
        profile.downloads && profile.downloads->client ? &*profile.downloads->client : nullptr;
    if (!client || !client->url) return fail("URL de client.jar ausente en el perfil oficial.");
    const auto& url = client->url;
    const auto& sha1 = client->sha1;
    if (!sha1) return fail("SHA-1 de client.jar ausente en el perfil oficial.");
    std::string label = version_ + ".jar";
    return batch(kGameInstallPhases.client, {{*url, version_dir_ / label, *sha1, label}});
  }

  // The jar of a native-library entry, when its profile names one for this system.
  Result<void> plan_native(const ProfileLibrary& entry, LibraryPlan& plan) {
    // Up to the classifier lookup, anything missing means that the library has no native jar for
    // this system, which is not an error. Once a jar is found, a missing URL, path or SHA-1 fails
    // the installation, since it could not be fetched or verified.
    if (!entry.natives) return {};
    auto pattern = entry.natives->find(std::string(kNativesKey));
    if (pattern == entry.natives->end() || !pattern->second) return {};
    std::string classifier = replace_all(*pattern->second, kNativesArchPlaceholder, kNativesArchValue);
    if (!entry.downloads || !entry.downloads->classifiers) return {};
    auto found = entry.downloads->classifiers->find(classifier);
    if (found == entry.downloads->classifiers->end() || !found->second) return {};
    const ProfileFile& jar = *found->second;
    const auto& url = jar.url;
    if (!url) return fail("Nativo sin URL.");
    const auto& path = jar.path;
    if (!path) return fail("Nativo sin ruta.");
    const auto& sha1 = jar.sha1;
    if (!sha1) return fail("Nativo sin SHA-1 verificable.");
    // The path comes from the profile, so it is checked as a relative path before it is joined to
    // the libraries folder.
    QUARN_TRY(const fs::path relative, security::safe_relative_path(*path));
    fs::path destination = libraries_ / relative;
    plan.jobs.push_back({*url, destination, *sha1, "Nativo (" + classifier + ")"});
    NativesJar natives_jar{destination, {}};
    if (entry.extract && entry.extract->exclude) {
      // Null entries in the exclusion list are skipped; the others are passed on unchanged to the
      // extraction.
      for (const auto& prefix : *entry.extract->exclude)
        if (prefix) natives_jar.exclude.push_back(*prefix);
    }
    plan.natives.push_back(std::move(natives_jar));
    return {};
  }

  Result<LibraryPlan> plan_official_libraries(const VersionProfile& profile) {
    LibraryPlan plan;
    // Entries whose rules do not allow this machine contribute neither a plain jar nor a native
    // one. A library with both an artifact and natives can add two jobs.
    for (const ProfileLibrary* entry : profile.library_entries()) {
      if (!rules_allow(entry->rules)) continue;
      // Older profiles list native-only libraries with classifiers and no plain artifact; no
      // plain jar exists for them, so only their native jar is planned.
      bool native_only = entry->natives && !entry->artifact();
      if (!native_only) {
        QUARN_TRY(auto job, resolve_library_download(*entry, libraries_, *client_));
        // No job is a valid answer and simply adds nothing to the plan; only a failed result stops
        // the installation.
        if (job) plan.jobs.push_back(std::move(*job));
      }
      QUARN_CHECK(plan_native(*entry, plan));
    }
    return plan;
  }

  Result<void> write_loader_profile(const Json& profile) {
    std::string text;
    try {
      // Serialized before the file is opened, because dump throws on text that is not valid UTF-8,
      // and opening truncates. A profile that cannot be serialized therefore leaves the existing
      // file untouched.
      text = profile.dump(2);
    } catch (const std::exception& e) {
      return fail("Error serializando loader_profile.json: " + thrown_error_text(e));
    }
    // Rewritten in place through the instance's folder; a link in its place is not followed.
    const std::string name(instances::kLoaderProfileFile);
    platform::UniqueFd out(
        ::openat(folder_.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    int error = out ? platform::write_all(out.get(), text) : errno;
    // The first error is the one reported. The result of close counts only when the writing
    // succeeded, since some file systems report a failed write only at close.
    if (const int closed = out.close(); error == 0) error = closed;
    if (error != 0) return fail("Error escribiendo loader_profile.json: " + file_error_text(error));
    return {};
  }

  Result<void> loader_step(LibraryPlan& plan) {
    LoaderRequest request{instance_id_,    version_,   loader_,         core_,
                          loader_version_, java_path_, reporter_.span()};
    // An empty optional means that this installation has no loader profile. A profile left by an
    // earlier loader is then removed, so that it does not stay beside a game installed without
    // one.
    QUARN_TRY(std::optional<Json> profile, install_loader(app_, *client_, request));
    if (!profile) {
      // A stale profile that cannot go is not worth failing for.
      const std::string name(instances::kLoaderProfileFile);
      // ENOENT is the normal case of an instance that had no loader profile, so it is not logged.
      if (::unlinkat(folder_.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        log_ignored_error("loader_profile.json antiguo no eliminado", file_error_text(errno));
      return {};
    }
    auto typed = version_profile_from(*profile);
    if (!typed) return fail("El perfil de " + loader_name_ + " no es válido: " + typed.error());
    // A profile that names no parent is accepted; one that names another version is refused. Both
    // this and the parse check come before the write, so a refused profile does not replace the
    // one on disk.
    if (const auto& parent = typed->inherits_from; parent && *parent != version_)
      return fail("El perfil de " + loader_name_ + " hereda de " + *parent + ", no de " + version_ + ".");
    QUARN_CHECK(write_loader_profile(*profile));
    for (const ProfileLibrary* entry : typed->library_entries()) {
      if (!rules_allow(entry->rules)) continue;
      const ProfileFile* artifact = entry->artifact();
      // Three kinds of entry can be fetched: an artifact with its own URL, an entry with a URL of
      // its own, and an entry with no downloads section at all. An entry whose downloads section
      // gives no artifact URL, and which has no URL itself, is skipped without an error.
      bool downloadable =
          (artifact && artifact->url) || entry->url || (!entry->downloads && !entry->downloads.other_kind);
      if (!downloadable) continue;
      // Comes before the download is resolved, because a library accepted here as already built by
      // the installer needs no job.
      QUARN_TRY(const bool built_here, check_installer_built_library(*entry, libraries_));
      if (built_here) continue;
      QUARN_TRY(auto job, resolve_library_download(*entry, libraries_, *client_));
      if (job) plan.jobs.push_back(std::move(*job));
    }
    return {};
  }

  Result<void> download_libraries(const LibraryPlan& plan) {
    // A later job for the same file replaces the earlier one (a loader library wins over an
    // official one stored at the same path).
    std::vector<DownloadJob> jobs;
    std::map<fs::path, std::size_t> slot;
    for (const auto& job : plan.jobs) {
      // The map remembers the index of each destination in the job list. With jobs for A, B and A
      // again, the first two take slots 0 and 1 and the third overwrites slot 0, so two jobs
      // remain and no two parallel downloads write the same file.
      auto [it, fresh] = slot.emplace(job.destination, jobs.size());
      if (fresh)
        jobs.push_back(job);
      else
        jobs[it->second] = job;
    }
    return batch(kGameInstallPhases.libraries, jobs);
  }

  // Runs after download_libraries, which puts the jars on disk. The natives folder belongs to the
  // version, not to the instance, so installations of the same version share it.
  Result<void> unpack_natives(const LibraryPlan& plan) {
    if (plan.natives.empty()) return {};
    fs::path natives_dir = version_dir_ / "natives";
    // Held until the function returns, so the emptying and the extraction are one step for anyone
    // else who takes this folder's lock.
    std::lock_guard lock(natives_locks_.for_folder(version_dir_));
    // Rebuilt from scratch; a leftover that cannot go is overwritten anyway.
    if (std::error_code ec; fs::remove_all(natives_dir, ec) == static_cast<std::uintmax_t>(-1) || ec)
      log_ignored_error("carpeta de nativos no vaciada", ec.message());
    // Extraction can fail by returning an error or by throwing; both leave this function as a
    // failed result.
    try {
      return extract_natives(natives_dir, plan.natives);
    } catch (const std::exception& e) {
      return fail("Error extrayendo nativos: " + thrown_error_text(e));
    }
  }

  Result<AssetIndex> fetch_asset_index(const VersionProfile& profile, std::string& index_id) {
    // A profile without an asset index yields an empty id and fails on the next line, which is why
    // the URL and SHA-1 can be read below without testing for the index again.
    const auto& id = profile.asset_index ? profile.asset_index->id : Lenient<std::string>{};
    if (!id) return fail("assetIndex.id ausente en el perfil oficial.");
    const auto& url = profile.asset_index->url;
    if (!url) return fail("assetIndex.url ausente en el perfil oficial.");
    const auto& sha1 = profile.asset_index->sha1;
    if (!sha1) return fail("assetIndex.sha1 ausente en el perfil oficial.");
    // The id becomes part of two paths, the index file here and the virtual folder in
    // copy_legacy_assets. That later step joins it without a check of its own, so index_id is set
    // only after this one passes.
    QUARN_TRY(fs::path rel, security::safe_relative_path(*id));
    index_id = *id;
    fs::path target = assets_dir(core_) / "indexes" / (rel.string() + ".json");
    QUARN_CHECK(security::download_verified_file(*client_, *url, GAME_DOWNLOAD_HOSTS, target, *sha1,
                                                 "Índice de recursos", kProfileCap));
    std::string error;
    auto text = platform::read_file(target, &error);
    if (!text) return fail("No se pudo leer el índice de recursos: " + error);
    auto index = read_asset_index_text(*text);
    if (!index) return fail("Índice de recursos inválido: " + index.error());
    return std::move(index).value();
  }

  // An index without objects gives an empty plan, not an error. One invalid or missing hash fails
  // the whole plan before any asset is downloaded.
  Result<AssetPlan> plan_assets(const AssetIndex& index) {
    AssetPlan plan;
    plan.virtual_copy = index.virtual_copy.value_or(false);
    plan.resources_copy = index.map_to_resources.value_or(false);
    const auto& objects = index.objects;
    if (!objects) return plan;
    // Exactly 100,000 objects are accepted and 100,001 are refused, before memory is reserved for
    // them.
    if (objects->size() > kMaxAssetObjects)
      return fail("El índice de recursos supera el límite de seguridad.");
    plan.names.reserve(objects->size());
    for (const auto& [name, value] : *objects) {
      if (!value || !value->hash) return fail("Recurso sin hash SHA-1.");
      auto sha1 = declared_sha1(*value->hash);
      if (!sha1) return fail("Hash SHA-1 de recurso inválido: " + name);
      // If two names share a hash, the first one creates the job and labels it, and the second
      // adds only its name. The object's URL repeats the first two digits of the hash as a folder:
      // a hash starting with "ab12" is requested under "ab/ab12".
      if (!plan.jobs.count(*sha1)) {
        std::string url = std::string(kAssetObjectsBase) + sha1->substr(0, 2) + "/" + *sha1;
        plan.jobs.emplace(*sha1, DownloadJob{url, asset_object_path(core_, *sha1), *sha1, name});
      }
      plan.names.emplace_back(name, *sha1);
    }
    return plan;
  }

  Result<void> download_assets(const AssetPlan& plan) {
    std::vector<DownloadJob> jobs;
    jobs.reserve(plan.jobs.size());
    for (const auto& [sha1, job] : plan.jobs) jobs.push_back(job);
    return batch(kGameInstallPhases.assets, jobs);
  }

  // Needs the objects that download_assets fetched, since they are the source of each copy. An
  // index can ask for the virtual tree, the instance's resources, both or neither; with neither,
  // the step ends at once.
  Result<void> copy_legacy_assets(const AssetPlan& plan, const std::string& index_id) {
    if (!plan.virtual_copy && !plan.resources_copy) return {};
    fs::path virtual_root = assets_dir(core_) / "virtual" / index_id;
    auto copy = [](const fs::path& source, const fs::path& target) {
      // Copies are a convenience for old game versions; a failed one does not fail the install.
      std::error_code ec;
      fs::create_directories(target.parent_path(), ec);
      if (!ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
      if (ec) log_ignored_error("copia de recurso " + target.string() + " no hecha", ec.message());
    };
    // The instance's copies go through its folder, each folder on the way made from the one above.
    platform::FolderWalk resources(folder_.get(), platform::FolderWalk::Missing::Make);
    auto copy_into_instance = [&](const fs::path& source, const std::string& rel) {
      // An asset named "sounds/a.ogg" goes to "resources/sounds/a.ogg"; the walk opens the folder
      // part and the file is written by name inside it.
      const std::string path = "resources/" + rel;
      const auto [above, name] = platform::folder_and_name(path);
      std::error_code ec;
      const int at = resources.open(above, ec);
      std::optional<std::string> bytes;
      // Read only when the target folder could be opened. Otherwise the bytes stay empty, nothing
      // is written, and the error from the walk becomes the logged cause.
      if (at >= 0) bytes = platform::read_regular_file(source, ec);
      std::string cause = ec ? file_error_text(ec) : std::string();
      if (bytes)
        if (auto failed = platform::write_file_atomic_at(at, std::string(name), *bytes,
                                                         platform::temp_name(".resource-", ".tmp"),
                                                         platform::Flush::AtBarrier))
          cause = failed->cause;
      if (!cause.empty()) log_ignored_error("copia de recurso resources/" + rel + " no hecha", cause);
    };
    for (const auto& [name, sha1] : plan.names) {
      // Unlike a failed copy, a name that is not an acceptable relative path fails the
      // installation. Names are checked only here, so an index that asks for no copies does not
      // have them checked.
      QUARN_TRY(fs::path rel, security::safe_relative_path(name));
      fs::path source = asset_object_path(core_, sha1);
      if (plan.virtual_copy) copy(source, virtual_root / rel);
      if (plan.resources_copy) copy_into_instance(source, rel.generic_string());
    }
    return {};
  }

  framework::AppHandle& app_;
  NativesLocks& natives_locks_;
  framework::OperationReporter reporter_;
  instances::InstanceId instance_id_;
  fs::path instance_dir_;
  // Borrowed from the request and not closed here.
  int held_folder_;            // the run's descriptor of the instance's folder, or -1
  platform::UniqueFd folder_;  // the instance's folder, open from prepare_folders on
  std::string version_;
  instances::Loader loader_;
  std::string loader_name_;
  std::optional<std::string> loader_version_;
  std::optional<std::string> java_path_;

  std::shared_ptr<security::HttpClient> client_;
  // Declared after client_, so it is destroyed first and does not outlast the client it was built
  // on.
  DownloadFn download_;
  fs::path core_;
  fs::path libraries_;
  fs::path version_dir_;
  std::vector<platform::DiskBarrier> barriers_;  // from the folders' making to the end
};

}  // namespace

Result<std::string> install_game_version(framework::AppHandle& app, NativesLocks& natives_locks,
                                         const GameInstallRequest& request) {
  // Each call builds a fresh object, so nothing carries over between installations. A descriptor
  // in the request has to be open when the call starts, because prepare_folders duplicates it.
  return Installation(app, natives_locks, request).run();
}

}  // namespace quarn::install
