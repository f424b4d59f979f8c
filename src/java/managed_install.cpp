#include "java/managed_install.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "base/ascii.h"
#include "base/file_error.h"
#include "base/log.h"
#include "base/number_text.h"
#include "base/text.h"
#include "base/utf8.h"
#include "framework/operation.h"
#include "framework/operation_faults.h"
#include "java/adoptium.h"
#include "java/detect.h"
#include "java/hosts.h"
#include "java/install_progress.h"
#include "platform/durable.h"
#include "platform/file_lock.h"
#include "platform/uuid.h"
#include "security/body_sink.h"
#include "security/fetch.h"

namespace quarn::java {
namespace fs = std::filesystem;

namespace {

// The phases of a managed Java installation, in the order they run; "{}" is the major version
// asked for unless said otherwise.
struct JavaInstallPhases {
  framework::Phase query;
  framework::Phase chosen;     // "{}": the release's name
  framework::Phase download;   // "{}": the version, then the megabytes received and expected
  std::uint8_t download_step;  // a download event only once the percent rose this much
  framework::Phase unpack;
  framework::Phase installed;  // "{}": the version the probe found
  framework::FaultTexts faults;
};

constexpr JavaInstallPhases kJavaInstallPhases{
    .query = {"Consultando Eclipse Temurin Java {}...", 5, 0},
    .chosen = {"Descargando {}...", 12, 0},
    .download = {"Descargando Java {} ({} / {} MB)", 12, 68},
    .download_step = 2,
    .unpack = {"Extrayendo Java {} en Quarn...", 84, 0},
    .installed = {"Java {} instalado y listo para jugar", framework::kFinishedPercent, 0},
    .faults = {.thrown = "Error interno durante la instalación de Java: {}",
               .unknown = "Error interno durante la instalación de Java.",
               .out_of_memory = "Memoria insuficiente durante la instalación de Java."},
};

constexpr const char* kChecksumMismatch =
    "El hash SHA-256 de Java no coincide. Descarga cancelada por seguridad.";
constexpr const char* kChecksumMissing =
    "No se publicó el hash SHA-256 de Java. Descarga cancelada por seguridad.";

constexpr security::FetchTexts kAdoptiumQueryTexts{
    .send = "Error consultando Adoptium API: {cause}",
    .declared_too_large = "Respuesta de Adoptium inválida: la respuesta supera los 16 MiB.",
    .too_large = "Respuesta de Adoptium inválida: la respuesta supera los 16 MiB.",
    .other = "Respuesta de Adoptium inválida: {cause}",
};

// "{label}" is the major version.
constexpr security::FetchTexts kJavaPackageTexts{
    .send = "Error descargando Java {label}: {cause}",
    .status = "El servidor devolvió HTTP {cause} al descargar Java {label}.",
    .declared_too_large = "El archivo de Java supera el tamaño máximo permitido (250 MB).",
    .too_large = "La descarga de Java superó los 250 MB.",
    .digest = kChecksumMismatch,
    .open = "No se pudo crear archivo temporal de Java: {cause}",
    .write = "Error escribiendo Java en disco: {cause}",
    .close = "Error guardando descarga de Java: {cause}",
    .redirect_without_target = "Redirección sin destino descargando Java.",
    .too_many_redirects = "Demasiadas redirecciones descargando Java.",
    .other = "Error de red descargando Java: {cause}",
};

std::string mebibytes(std::uint64_t bytes) {
  return fixed_decimal(static_cast<double>(bytes) / (1024.0 * 1024.0), 1);
}

bool is_supported_major(std::uint32_t major) {
  return major == 8 || major == 17 || major == 21;
}

void remove_folder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) log_ignored_error("carpeta " + folder.string() + " no eliminada", ec.message());
}

// Removes a folder when the installation does not get to keep it.
class FolderGuard {
 public:
  explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
  ~FolderGuard() {
    if (!folder_.empty()) remove_folder(folder_);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;
  void release() { folder_.clear(); }

 private:
  fs::path folder_;
};

// The reporter of a managed Java installation: java-install-progress events of the major version
// asked for, the runtime's path in the "installed" one.
framework::OperationReporter java_reporter(framework::AppHandle& app, std::uint32_t major) {
  return framework::OperationReporter([&app, major](const framework::OperationEvent& event) {
    emit_java_install_progress(app,
                               {major, event.status, event.phase, event.percent,
                                event.file.empty() ? std::nullopt : std::optional(event.file), event.error});
  });
}

// Follows the download: the expected size against the cap before the first byte, then the
// running total against it, and a progress event every few points through the download phase.
class PackageProgress final : public security::BodyCheck {
 public:
  PackageProgress(const framework::OperationReporter& reporter, std::uint32_t major,
                  std::uint64_t package_size, std::uint64_t cap)
      : reporter_(reporter), major_(std::to_string(major)), package_size_(package_size), cap_(cap) {}

  std::optional<security::BodyFault> on_head(const security::ResponseHead& head) override {
    const std::uint64_t expected = head.content_length.value_or(package_size_);
    if (expected > cap_) return security::BodyFault{security::BodyFault::Kind::DeclaredTooLarge, {}};
    total_ = expected == 0 ? 1 : expected;
    return std::nullopt;
  }

  std::optional<security::BodyFault> on_chunk(std::string_view chunk) override {
    downloaded_ += chunk.size();
    if (downloaded_ > cap_) return security::BodyFault{security::BodyFault::Kind::TooLarge, {}};
    const framework::Phase& phase = kJavaInstallPhases.download;
    const std::uint8_t percent = phase.at(downloaded_, total_, framework::Rounding::Down);
    if (percent >= last_ + kJavaInstallPhases.download_step) {
      last_ = percent;
      reporter_.at(phase, percent, {major_, mebibytes(downloaded_), mebibytes(total_)});
    }
    return std::nullopt;
  }

 private:
  const framework::OperationReporter& reporter_;
  std::string major_;
  std::uint64_t package_size_;
  std::uint64_t cap_;
  std::uint64_t total_ = 1;
  std::uint64_t downloaded_ = 0;
  std::uint8_t last_ = kJavaInstallPhases.download.start;
};

class ManagedInstall {
 public:
  ManagedInstall(framework::AppHandle& app, std::uint32_t major, const ManagedInstallLimits& limits)
      : app_(app),
        reporter_(java_reporter(app, major)),
        major_(major),
        n_(std::to_string(major)),
        limits_(limits) {}

  // The installation in the operations' frame, a thrown fault caught there.
  Result<JavaInstallation> run() {
    return framework::run_operation(
        kJavaInstallPhases.faults, [this] { return install(); },
        [this](const Result<JavaInstallation>& outcome) { end(outcome); });
  }

 private:
  // The one final event: "installed" on success, "error" for the failures the page is told about
  // (no package, no or a wrong checksum), with the failure as its phase; the others only fail the
  // command.
  void end(const Result<JavaInstallation>& outcome) const {
    if (outcome)
      reporter_.succeeded(kJavaInstallPhases.installed, {std::to_string(outcome->major_version)},
                          outcome->path);
    else if (announced_)
      reporter_.failed(outcome.error(), outcome.error());
  }

  Result<JavaInstallation> install() {
    if (!is_supported_major(major_)) return fail("Solo se admite instalación automática de Java 8, 17 o 21.");
    // The page and the launch know a runtime only by its path as text, and detection leaves out
    // any other: a runtime installed where its path is not UTF-8 would never be seen, and the
    // page would offer to install it again.
    if (auto runtimes = managed_runtimes_dir(app_); runtimes && !is_valid_utf8(runtimes->native()))
      return fail("No se puede instalar Java: la ruta de la carpeta de datos no es texto UTF-8 válido.");
    reporter_.step(kJavaInstallPhases.query, {n_});
    QUARN_TRY(client_, security::build_http_client(kInstallTimeoutSeconds, app_.network_overrides()));
    QUARN_TRY(const ChosenPackage chosen, find_package());
    // Nothing unverified is ever unpacked and run.
    if (trim_unicode(chosen.package.checksum).empty()) return announced(kChecksumMissing);
    reporter_.step(kJavaInstallPhases.chosen, {chosen.release_name});

    QUARN_TRY(runtimes_, managed_runtimes_dir(app_));
    std::error_code ec;
    fs::create_directories(runtimes_, ec);
    if (ec) return fail("No se pudo crear carpeta de runtimes: " + file_error_text(ec));
    // One installation of a major version at a time, across processes, so that the folders it
    // leaves beside java-N are its own or a killed installation's. Where the lock cannot be had
    // (a file system without locks) the installation goes on as it would without one, leaving
    // those folders alone, since another installation may be writing them.
    const platform::LockResult lock =
        platform::FileLock::take(runtimes_ / (".java-" + n_ + ".lock"),
                                 platform::FileLock::Target::CreatedFile, platform::FileLock::Wait::Yes);
    if (lock)
      remove_leftovers();
    else
      log_ignored_error("Java " + n_ + " se instala sin su bloqueo", lock.error().message());

    const platform::DiskBarrier barrier(runtimes_);
    const fs::path package_dest = runtimes_ / ("temurin-" + n_ + ".pkg");
    security::remove_abandoned_parts(package_dest);
    fs::path staging = runtimes_ / ("java-" + n_ + "." + platform::new_uuid_v4() + ".new");
    FolderGuard staging_guard(staging);
    fs::path exe;
    {
      security::TempFileBody package(package_dest);  // removed at the end of this block
      QUARN_CHECK(download(chosen.package, package));
      reporter_.step(kJavaInstallPhases.unpack, {n_});
      fs::create_directories(staging, ec);
      if (ec) return fail("No se pudo preparar la carpeta de Java " + n_ + ": " + file_error_text(ec));
      QUARN_CHECK(
          unpack(package.temp_path(), ascii_lowercase(chosen.package.name).ends_with(".zip"), staging));
    }
    auto found = find_java_exe(staging);
    if (!found) return fail("Se extrajo Java " + n_ + ", pero no se encontró el ejecutable bin/java.");
    QUARN_TRY(const std::uint32_t probed, probe_java_major(found->string()));
    // The runtime's files are on the disk before its folder takes the name java-N.
    if (const std::error_code flushed = barrier.flush())
      return fail("No se pudieron guardar en el disco los archivos de Java " + n_ + ": " +
                  file_error_text(flushed));
    QUARN_TRY(exe, put_in_place(staging, *found));
    staging_guard.release();
    return JavaInstallation{exe.string(), probed, true, installation_label(probed, true)};
  }

  // A failure the final "error" event tells the page about.
  Error announced(const std::string& message) {
    announced_ = true;
    return fail(message);
  }

  Result<ChosenPackage> find_package() {
    for (std::string_view image_type : kImageTypes) {
      const security::Fetch query{.url = adoptium_query_url(major_, image_type),
                                  .allowed_hosts = JAVA_HOSTS,
                                  .max_bytes = kAdoptiumAnswerCap,
                                  .headers = {{"Accept", "application/json"}},
                                  .texts = &kAdoptiumQueryTexts};
      security::MemoryBody body;
      if (auto failed = security::fetch_into(*client_, query, body)) {
        // A refused status: this image type is not offered; the next one may be.
        if (failed->kind == security::BodyFault::Kind::Status) continue;
        return fail(std::move(failed->text));
      }
      auto assets = json::from_text<std::vector<AdoptiumAsset>>(body.take());
      if (!assets) return fail("Respuesta de Adoptium inválida: " + assets.error());
      if (auto chosen = first_package(*assets)) return std::move(*chosen);
    }
    return announced("No se encontró paquete oficial de Java " + n_ + " para " + std::string(kAdoptiumOs) +
                     "/" + std::string(kAdoptiumArch) + ".");
  }

  // Leftovers of an installation of this major version that was killed: its unpacked folder and
  // the runtime it had moved aside. Only called while the lock is held.
  void remove_leftovers() {
    const std::string prefix = "java-" + n_ + ".";
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(runtimes_, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with(prefix) && (name.ends_with(".new") || name.ends_with(".old")))
        stale.push_back(it->path());
    }
    for (const auto& folder : stale) remove_folder(folder);
  }

  Result<void> download(const AdoptiumPackage& package, security::TempFileBody& file) {
    PackageProgress watch(reporter_, major_, package.size, limits_.max_package_bytes);
    const security::Fetch fetch{
        .url = package.link,
        .allowed_hosts = JAVA_HOSTS,
        .max_bytes = limits_.max_package_bytes,
        .digest = security::ExpectedDigest{security::Hasher::Algorithm::Sha256,
                                           std::string(trim_unicode(package.checksum))},
        .max_requests = kMaxDownloadRequests,
        .time_bound = security::TimeBound::Stall,
        .progress = &watch,
        .label = n_,
        .texts = &kJavaPackageTexts};
    auto failed = security::fetch_into(*client_, fetch, file);
    if (!failed) return {};
    if (failed->kind == security::BodyFault::Kind::Digest) return announced(failed->text);
    return fail(std::move(failed->text));
  }

  Result<void> unpack(const fs::path& package, bool is_zip, const fs::path& staging) {
    try {
      return extract_java_archive(package, staging, is_zip, limits_.extract);
    } catch (const std::exception& e) {
      return fail("Error extrayendo Java: " + thrown_error_text(e));
    }
  }

  // Swaps the proved runtime in as java-N; the old one is moved aside first and put back if the
  // swap fails, so that a runtime that worked is never lost. Answers the executable's new path.
  Result<fs::path> put_in_place(const fs::path& staging, const fs::path& exe) {
    const fs::path target = runtimes_ / ("java-" + n_);
    const fs::path aside = runtimes_ / ("java-" + n_ + "." + platform::new_uuid_v4() + ".old");
    std::error_code ec;
    const bool had_old = fs::exists(fs::symlink_status(target, ec));
    if (had_old) {
      fs::rename(target, aside, ec);
      if (ec) return fail("No se pudo preparar la carpeta de Java " + n_ + ": " + file_error_text(ec));
    }
    fs::rename(staging, target, ec);
    if (ec) {
      const std::string cause = file_error_text(ec);
      if (had_old) {
        fs::rename(aside, target, ec);
        if (ec) log_ignored_error("Java " + n_ + " anterior no devuelto a su carpeta", ec.message());
      }
      return fail("No se pudo preparar la carpeta de Java " + n_ + ": " + cause);
    }
    if (const std::error_code flushed = platform::flush_folder(runtimes_))
      return fail("No se pudo guardar en el disco la carpeta de Java " + n_ + ": " +
                  file_error_text(flushed));
    if (had_old) remove_folder(aside);
    return target / exe.lexically_relative(staging);
  }

  framework::AppHandle& app_;
  framework::OperationReporter reporter_;
  std::uint32_t major_;
  std::string n_;
  const ManagedInstallLimits& limits_;
  std::shared_ptr<security::HttpClient> client_;
  fs::path runtimes_;
  bool announced_ = false;
};

}  // namespace

Result<JavaInstallation> install_managed_java_with(framework::AppHandle& app, std::uint32_t major_version,
                                                   const ManagedInstallLimits& limits) {
  return ManagedInstall(app, major_version, limits).run();
}

Result<JavaInstallation> install_managed_java(framework::AppHandle& app, std::uint32_t major_version) {
  return install_managed_java_with(app, major_version, ManagedInstallLimits{});
}

}  // namespace quarn::java
