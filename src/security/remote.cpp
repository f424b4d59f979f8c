/*
 * Sets up the downloads other code asks for and computes digests of files on disk. Each download
 * is described by a Fetch, with its allowed hosts, size cap and message texts, and handed to the
 * shared fetch functions, either into memory or into a destination file. The file variant also
 * demands a SHA-1 digest.
 */
#include "security/remote.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/ascii.h"
#include "base/hex.h"
#include "platform/regular_file.h"
#include "security/body_sink.h"
#include "security/digest.h"
#include "security/fetch.h"

namespace quarn::security {

namespace {

// Messages for downloads kept in memory, with {cause} as the placeholder for the reason. The Fetch
// holds a pointer to this table, which is static and so outlives any call.
constexpr FetchTexts kCappedFetchTexts{
    .send = "Error de red: {cause}",
    .status = "El servidor remoto devolvió HTTP {cause}",
    .declared_too_large = "La respuesta supera el tamaño máximo permitido.",
    .too_large = "La respuesta excedió el límite máximo de bytes.",
    .other = "Error leyendo respuesta: {cause}",
};

// Messages for downloads to a file, which name the file through {label} and also cover the steps
// on disk, from creating the folder to the final move.
constexpr FetchTexts kVerifiedFileTexts{
    .send = "Error de red descargando {label}: {cause}",
    .read = "Error de flujo en {label}: {cause}",
    .status = "HTTP {cause} descargando {label}",
    .declared_too_large = "El archivo {label} supera el tamaño máximo permitido.",
    .too_large = "Descarga abortada: {label} excedió el límite de tamaño.",
    .bad_digest = "Se rechaza archivo sin SHA-1 verificable: {label}",
    .digest = "Hash SHA-1 inválido para {label} (posible archivo corrupto o manipulado).",
    .folder = "No se pudo crear directorio para {label}: {cause}",
    .open = "No se pudo crear archivo temporal para {label}: {cause}",
    .write = "Error escribiendo {label}: {cause}",
    .close = "Error cerrando {label}: {cause}",
    .commit = "No se pudo mover {label} a su destino final: {cause}",
    .other = "Error de red descargando {label}: {cause}",
};

}  // namespace

Result<std::string> fetch_bytes_capped(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                       std::uint64_t max_bytes) {
  return fetch_to_memory(client, Fetch{.url = std::string(url),
                                       .allowed_hosts = allowed_hosts,
                                       .max_bytes = max_bytes,
                                       .texts = &kCappedFetchTexts});
}

Result<std::string> compute_file_sha1(const std::filesystem::path& path) {
  return compute_file_digest(path, Hasher::Algorithm::Sha1);
}

Result<std::string> compute_file_digest(const std::filesystem::path& path, Hasher::Algorithm algorithm) {
  // Only regular files have a digest worth comparing; a FIFO at the path cannot stall the caller.
  std::error_code ec;
  const platform::UniqueFd file = platform::open_regular_file(path, ec);
  if (!file) {
    // A directory or other special file gets one fixed text; other failures, such as a missing
    // file, keep the system's message.
    if (ec == std::errc::is_a_directory || ec == std::errc::invalid_argument)
      return fail("not a regular file");
    return fail(ec.message());
  }
  Hasher hasher(algorithm);
  // The file is hashed in pieces of 256 KiB, so memory use does not grow with its size.
  std::string buffer(256 * 1024, '\0');
  while (true) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0) {
      // A signal interrupted the read before any byte arrived; trying again loses nothing.
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    // Zero means the end of the file. An empty file ends here at once and gets the digest of no
    // bytes.
    if (n == 0) break;
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  return hasher.hex_digest();
}

Result<void> download_verified_file(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                    const std::filesystem::path& dest, std::string_view expected_sha1,
                                    std::string_view label, std::uint64_t max_bytes) {
  // The stall bound replaces a total time-out because a large file on a slow line may take long
  // while still moving. The cap and the digest are separate checks: max_bytes limits the size, and
  // expected_sha1 decides whether the content is the right one.
  const Fetch fetch{.url = std::string(url),
                    .allowed_hosts = allowed_hosts,
                    .max_bytes = max_bytes,
                    .digest = ExpectedDigest{Hasher::Algorithm::Sha1, std::string(expected_sha1)},
                    .time_bound = TimeBound::Stall,
                    .label = std::string(label),
                    .texts = &kVerifiedFileTexts};
  // Temporary files of a download that was killed (the process ended without its clean-up) go
  // the first time a download reaches their destination again; a destination that already holds
  // the expected bytes is kept, anything else is replaced.
  return fetch_to_file(client, fetch, dest, {.keep_matching_file = true, .clear_abandoned_parts = true});
}

}  // namespace quarn::security
