/*
 * Chooses a Forge or NeoForge installer, downloads it checked against the SHA-1 published for its
 * URL, and runs it with Java on the shared game folder. OfficialInstallerRun::run() holds the
 * whole order: resolve the version, fetch the jar, read the profile inside it, take the lock,
 * decide whether a run is needed, run, flush, write the marker. The marker comes last because a
 * later call takes it, together with the built libraries, as leave to skip the run. The free
 * functions make the choices and read the jar without touching that state. Failures travel up as
 * Result values, and the first one ends the step.
 */
#include "install/official_installer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "base/ascii.h"
#include "base/file_error.h"
#include "base/log.h"
#include "base/text.h"
#include "base/utf8.h"
#include "install/game_files.h"
#include "install/hosts.h"
#include "install/install_phases.h"
#include "install/libraries.h"
#include "install/loaders.h"
#include "install/metadata.h"
#include "install/progress.h"
#include "install/rules.h"
#include "install/version_profile.h"
#include "instances/instance.h"
#include "java/java.h"
#include "json/json.h"
#include "platform/atomic_file.h"
#include "platform/durable.h"
#include "platform/file_lock.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "security/fetch.h"
#include "security/safe_path.h"

namespace quarn::install {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEmptyLauncherProfiles = R"({"profiles":{}})";

// The ranges are compared directly, so the locale has no say. The version becomes part of a URL
// and of file names, which is why '/', '%' and spaces are not in the set.
bool is_forge_version_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

// Empty pieces are kept: "1.21" gives "1" and "21", "1." gives "1" and "", and an empty text gives
// one empty piece, so the result holds at least one element. The pieces are views into `text`,
// which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Owns the libarchive handle, so every early return of the reading function frees it. Keep it to
// one owner: a copy would free the same handle twice.
struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() {
    if (a) archive_read_free(a);
  }
  std::string error() const {
    // libarchive gives null when it has no message recorded, and a std::string must not be built
    // from null.
    const char* text = archive_error_string(a);
    return text ? text : "error desconocido del archivo";
  }
};

// launcher_profiles.json must exist for the installers; one that is there is left untouched.
Result<void> ensure_launcher_profiles(const fs::path& core) {
  const fs::path file = core / "launcher_profiles.json";
  // O_EXCL makes the test for the file and its creation one step, so a file that another process
  // creates at the same moment is not truncated; EEXIST then counts as success.
  const platform::UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!out) {
    if (errno == EEXIST) return {};
    return fail("No se pudo preparar launcher_profiles.json: " + file_error_text(errno));
  }
  std::string_view rest = kEmptyLauncherProfiles;
  // write() may take fewer bytes than it was given, so the loop goes on with the rest. An
  // interrupted call is repeated, while a return of zero ends in failure instead of looping
  // forever.
  while (!rest.empty()) {
    const ssize_t n = ::write(out.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("No se pudo preparar launcher_profiles.json: " + file_error_text(errno));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A path named by the user wins and `find_java` is then not called. It is not tested here: a wrong
// one shows when the process fails to start. Otherwise the first installation is taken, in the
// order the lookup lists them.
Result<std::string> choose_java(const std::optional<std::string>& user_choice, const JavaLookup& find_java) {
  QUARN_TRY(std::optional<std::string> chosen, user_java_path(user_choice));
  if (chosen) return std::move(*chosen);
  QUARN_TRY(const java::JavaStatus status, find_java());
  if (status.installations.empty()) return fail(kJavaRequiredForLoader);
  return status.installations.front().path;
}

// Keeps references to the app, client, request and lookup, so all four must outlive the object.
class OfficialInstallerRun {
 public:
  OfficialInstallerRun(framework::AppHandle& app, const security::HttpClient& client,
                       const LoaderRequest& request, const JavaLookup& find_java)
      : app_(app),
        client_(client),
        request_(request),
        find_java_(find_java),
        name_(instances::loader_name(request.loader)) {}

  Result<nlohmann::json> run() {
    QUARN_TRY(const OfficialInstaller chosen, resolve());
    full_version_ = chosen.full_version;
    progress(kGameInstallPhases.installer_download);
    // Fetched before any folder is created, so a version without a readable checksum leaves
    // nothing on the disk.
    QUARN_TRY(const std::string sha1, fetch_maven_sha1(client_, chosen.url));

    const fs::path installers = request_.minecraft_core / "installers";
    std::error_code ec;
    fs::create_directories(installers, ec);
    if (ec) return fail("No se pudo crear carpeta de instaladores: " + file_error_text(ec));
    // The version text comes from the request or from a remote list, so both file names must pass
    // safe_relative_path before they are joined to the installers folder.
    QUARN_TRY(const fs::path jar_name,
              security::safe_relative_path(name_ + "-" + full_version_ + "-installer.jar"));
    QUARN_TRY(const fs::path marker_name,
              security::safe_relative_path(name_ + "-" + full_version_ + ".installed"));
    const fs::path jar = installers / jar_name;
    const fs::path marker = installers / marker_name;
    QUARN_CHECK(security::download_verified_file(client_, chosen.url, GAME_DOWNLOAD_HOSTS, jar, sha1,
                                                 name_ + " installer", kInstallerCap));
    // Needed even when the loader is already installed, since this profile is the answer; the
    // marker spares only the run. Reading it before the lock also means that a jar without a
    // usable version.json fails before Java is started.
    QUARN_TRY(nlohmann::json profile, read_profile(jar));

    // One run of this installer into the shared game folder at a time, in this process or another
    // one, from the judgement whether it is needed to its end. Where the lock cannot be had (a
    // file system without locks) the installer runs as it would without one.
    const platform::LockResult lock =
        platform::FileLock::take(fs::path(marker).replace_extension(".lock"),
                                 platform::FileLock::Target::CreatedFile, platform::FileLock::Wait::Yes);
    if (!lock)
      log_ignored_error(name_ + " " + full_version_ + " se instala sin su bloqueo", lock.error().message());
    // Tested under the lock: a second run that waited finds the marker the first one left and
    // returns without running the installer again. If the file system cannot answer, exists()
    // gives false and the installer runs.
    if (fs::exists(marker, ec) && built_files_present(profile)) return profile;
    QUARN_CHECK(ensure_launcher_profiles(request_.minecraft_core));
    // Java is looked for only once a run is known to be needed, so an installed loader answers on
    // a machine without Java.
    QUARN_TRY(const std::string java, choose_java(request_.java_path, find_java_));
    progress(kGameInstallPhases.installer_run);
    const platform::DiskBarrier barrier(request_.minecraft_core);
    QUARN_CHECK(run_installer(java, jar));
    // What the installer wrote is on the disk before the marker vouches for it.
    if (const std::error_code flushed = barrier.flush())
      return fail("No se pudieron guardar en el disco los archivos del instalador: " +
                  file_error_text(flushed));
    // Only the marker's presence is tested in this class; the version inside is not read back. A
    // failure before this point writes no marker, so the next call does not take the unfinished
    // run for a complete one.
    if (auto failure =
            platform::write_file_atomic(marker, full_version_, platform::temp_name(".marker-", ".tmp")))
      return fail("No se pudo guardar marcador de instalación: " + failure->cause);
    return profile;
  }

 private:
  void progress(const framework::Phase& phase) {
    install_reporter(app_, request_.instance_id.text(), request_.span).step(phase, {name_}, full_version_);
  }

  // Each loader has its own kind of list: NeoForge an XML text, read up to a cap, and Forge a JSON
  // object of promotions. Any loader other than NeoForge takes the Forge path, so callers must
  // pass one of these two.
  Result<OfficialInstaller> resolve() {
    if (request_.loader == instances::Loader::NeoForge) {
      QUARN_TRY(const std::string metadata,
                security::fetch_bytes_capped(client_, kNeoForgeMetadataUrl, GAME_DOWNLOAD_HOSTS,
                                             kNeoForgeMetadataCap));
      return choose_neoforge_installer(neoforge_versions(utf8_lossy(metadata)), request_.game_version,
                                       request_.loader_version);
    }
    QUARN_TRY(const nlohmann::json promotions, fetch_json_value(client_, kForgePromotionsUrl));
    return choose_forge_installer(promotions, request_.game_version, request_.loader_version);
  }

  // What the installer built for the profile is still in the shared libraries folder: without it
  // the marker alone would leave the loader unusable for good, so the installer runs again.
  bool built_files_present(const nlohmann::json& profile) const {
    auto typed = version_profile_from(profile);
    // A profile that cannot be read counts as not built, which leads to a new run rather than an
    // error.
    if (!typed) return false;
    const fs::path folder = libraries_dir(request_.minecraft_core);
    // Libraries whose rules exclude this machine are passed over; testing them could make the
    // installer run again on every call.
    for (const ProfileLibrary* entry : typed->library_entries())
      if (rules_allow(entry->rules) && !check_installer_built_library(*entry, folder).ok()) return false;
    return true;
  }

  // Turns exceptions thrown while reading into a failed Result, so run() has one kind of failure
  // to pass on.
  static Result<nlohmann::json> read_profile(const fs::path& jar) {
    try {
      return read_installer_version_json(jar);
    } catch (const std::exception& e) {
      return fail("Error procesando instalador: " + thrown_error_text(e));
    }
  }

  // The game folder is given twice, as working directory and as the target after
  // "--installClient". A process that could not be run gets a message pointing to the Java
  // setting, while one that ran and ended with a nonzero code is reported with its own error
  // output.
  Result<void> run_installer(const std::string& java, const fs::path& jar) {
    platform::ProcessOptions options;
    options.working_dir = request_.minecraft_core;
    auto ran = platform::run_process(
        java, {"-jar", jar.string(), "--installClient", request_.minecraft_core.string()}, options);
    if (!ran)
      return fail("No se pudo ejecutar Java ('" + java + "') para instalar " + name_ +
                  ". Configura una ruta Java válida en Ajustes: " + ran.error());
    if (ran->exit_code != 0) return fail(installer_failure(name_, ran->exit_code, ran->err));
    return {};
  }

  framework::AppHandle& app_;
  const security::HttpClient& client_;
  const LoaderRequest& request_;
  const JavaLookup& find_java_;
  const std::string name_;
  // Empty until run() has resolved the version. progress() and the file names read it, so it must
  // be set before the first step is reported.
  std::string full_version_;
};

}  // namespace

// `requested` is the Forge part alone, because the game version is put in front here: "1.20.1"
// with "47.2.0" gives "1.20.1-47.2.0", found under
// forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar. It is not looked up in the promotions.
Result<OfficialInstaller> choose_forge_installer(const nlohmann::json& promotions,
                                                 const std::string& game_version,
                                                 const std::optional<std::string>& requested) {
  std::string version;
  if (requested) {
    version = *requested;
  } else {
    // json_member answers null for anything that is not an object, so promotions of the wrong
    // shape end in the "not available" message. The latest promotion is tried only when the
    // recommended one is missing, not when it is there but is no text.
    const nlohmann::json* promos = json_member(promotions, "promos");
    const nlohmann::json* promoted = promos ? json_member(*promos, game_version + "-recommended") : nullptr;
    if (!promoted && promos) promoted = json_member(*promos, game_version + "-latest");
    if (!promoted || !promoted->is_string())
      return fail("Forge no está disponible para Minecraft " + game_version);
    version = promoted->get<std::string>();
  }
  // A promoted version is remote text, so it goes through the same test as a requested one.
  for (char c : version)
    if (!is_forge_version_char(c)) return fail("Versión de Forge inválida.");
  const std::string full = game_version + "-" + version;
  return OfficialInstaller{full, std::string(kForgeMaven) + "/net/minecraftforge/forge/" + full + "/forge-" +
                                     full + "-installer.jar"};
}

// A plain text search, not an XML parser. The '>' in the searched tag keeps "<versions>" and
// "<versioning>" from matching. An opening tag without its closing one ends the search, and the
// versions found before it are kept.
std::vector<std::string> neoforge_versions(std::string_view metadata) {
  constexpr std::string_view open = "<version>", close = "</version>";
  std::vector<std::string> versions;
  for (std::size_t at = 0;;) {
    const std::size_t start = metadata.find(open, at);
    if (start == std::string_view::npos) break;
    const std::size_t text = start + open.size();
    const std::size_t end = metadata.find(close, text);
    if (end == std::string_view::npos) break;
    versions.emplace_back(trim_unicode(metadata.substr(text, end - text)));
    at = end + close.size();
  }
  return versions;
}

Result<OfficialInstaller> choose_neoforge_installer(const std::vector<std::string>& versions,
                                                    const std::string& game_version,
                                                    const std::optional<std::string>& requested) {
  const std::vector<std::string_view> parts = split_dots(game_version);
  if (parts.size() < 2) return fail("Versión de Minecraft no compatible con NeoForge: " + game_version);
  // The leading "1" is dropped and a missing third part counts as 0. The final dot matters:
  // "21.1." does not match "21.10.5", which "21.1" would.
  const std::string prefix =
      std::string(parts[1]) + "." + (parts.size() > 2 ? std::string(parts[2]) : std::string("0")) + ".";

  // Points into `versions`, which must stay unchanged until the answer is built; null means that
  // nothing has matched yet.
  const std::string* chosen = nullptr;
  if (requested) {
    for (const auto& v : versions)
      if (v == *requested) chosen = &v;
    if (!chosen) return fail("Versión de NeoForge no encontrada: " + *requested);
  } else {
    const std::string* last_beta = nullptr;
    // Later matches replace earlier ones, so the list's order decides and no numbers are compared.
    // For "21.1.", the list 21.1.5-beta, 21.1.6, 21.1.7-beta gives 21.1.6; without 21.1.6 it gives
    // 21.1.7-beta.
    for (const auto& v : versions) {
      if (!v.starts_with(prefix)) continue;
      if (v.find("beta") == std::string::npos)
        chosen = &v;
      else
        last_beta = &v;
    }
    if (!chosen) chosen = last_beta;
    if (!chosen) return fail("NeoForge no está disponible para Minecraft " + game_version);
  }
  return OfficialInstaller{*chosen, std::string(kNeoForgeMaven) + "/releases/net/neoforged/neoforge/" +
                                        *chosen + "/neoforge-" + *chosen + "-installer.jar"};
}

Result<nlohmann::json> read_installer_version_json(const fs::path& installer) {
  // Declared before the reader so that it is destroyed after it: libarchive reads through this
  // descriptor but does not close it.
  const platform::UniqueFd file(::open(installer.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return fail("No se pudo abrir el instalador: " + file_error_text(errno));
  ArchiveReader reader;
  if (!reader.a) return fail("Instalador JAR inválido: sin memoria");
  // Only zip is enabled, so an archive of another format is refused as an invalid JAR.
  archive_read_support_format_zip_seekable(reader.a);
  if (archive_read_open_fd(reader.a, file.get(), 65536) != ARCHIVE_OK)
    return fail("Instalador JAR inválido: " + reader.error());
  archive_entry* entry = nullptr;
  for (;;) {
    const int rc = archive_read_next_header(reader.a, &entry);
    // The end is tested before errors because ARCHIVE_EOF is positive and would pass the next
    // test. Codes down to ARCHIVE_WARN still come with a usable entry, so only lower ones end the
    // search.
    if (rc == ARCHIVE_EOF) return fail("Instalador antiguo no compatible: falta version.json.");
    if (rc < ARCHIVE_WARN) return fail("Instalador JAR inválido: " + reader.error());
    const char* name = archive_entry_pathname(entry);
    if (name && std::string_view(name) == "version.json") break;
  }
  // A zip entry may carry no size in advance. One that does is refused here before any of it is
  // read.
  const bool declared = archive_entry_size_is_set(entry) != 0;
  if (declared && static_cast<std::uint64_t>(archive_entry_size(entry)) > kInstallerProfileCap)
    return fail("version.json del instalador supera el límite permitido.");
  // Does not grow past the cap: exactly 16,777,216 bytes are accepted, and a block that would pass
  // that is refused before it is appended.
  std::string text;
  char buffer[65536];
  for (;;) {
    const la_ssize_t n = archive_read_data(reader.a, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) return fail("Error leyendo version.json del instalador: " + reader.error());
    // An entry without a declared size is held to the same limit as it is read.
    if (text.size() + static_cast<std::size_t>(n) > kInstallerProfileCap)
      return fail("version.json del instalador supera el límite permitido.");
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) return fail("Error leyendo version.json del instalador: texto UTF-8 inválido");
  auto profile = json::parse(text);
  if (!profile) return fail("version.json del instalador es inválido: " + profile.error());
  return std::move(profile).value();
}

std::string installer_failure(std::string_view loader_name, int exit_code, std::string_view error_output) {
  // Converted before it is cut, so the limit counts characters of valid text whatever bytes the
  // installer wrote.
  const std::string text = utf8_lossy(error_output);
  return "El instalador oficial de " + std::string(loader_name) + " falló (código " +
         std::to_string(exit_code) + "): " + std::string(first_chars(text, kInstallerErrorChars));
}

// There are three outcomes: a failure, success with a path, and success with nothing, which tells
// choose_java to use the lookup.
Result<std::optional<std::string>> user_java_path(const std::optional<std::string>& chosen) {
  if (!chosen) return std::optional<std::string>{};
  const std::string_view trimmed = trim_unicode(*chosen);
  if (trimmed.empty()) return std::optional<std::string>{};
  // The length 3 is needed: the literal starts with NUL, so without it the view would be empty and
  // nothing would be found.
  if (trimmed.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
    return fail("Ruta de Java inválida.");
  return std::optional<std::string>(std::string(trimmed));
}

Result<nlohmann::json> run_official_installer(framework::AppHandle& app, const security::HttpClient& client,
                                              const LoaderRequest& request, const JavaLookup& find_java) {
  return OfficialInstallerRun(app, client, request, find_java).run();
}

Result<nlohmann::json> install_with_official_installer(framework::AppHandle& app,
                                                       const security::HttpClient& client,
                                                       const LoaderRequest& request) {
  // The lambda borrows `app`, which is sound because the lookup is called, if at all, before this
  // function returns.
  return run_official_installer(app, client, request, [&app] { return java::scan_java_installations(app); });
}

}  // namespace quarn::install
