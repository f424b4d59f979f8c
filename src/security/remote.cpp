#include "security/remote.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/ascii.h"
#include "base/hex.h"
#include "security/body_sink.h"
#include "security/digest.h"

namespace quarn::security {

namespace {

std::string fetch_fault_text(const BodyFault& f) {
  switch (f.kind) {
    case BodyFault::Kind::Status:
      return "El servidor remoto devolvió HTTP " + f.cause;
    case BodyFault::Kind::DeclaredTooLarge:
      return "La respuesta supera el tamaño máximo permitido.";
    case BodyFault::Kind::TooLarge:
      return "La respuesta excedió el límite máximo de bytes.";
    case BodyFault::Kind::Send:
      return "Error de red: " + f.cause;
    default:
      return "Error leyendo respuesta: " + f.cause;
  }
}

std::string download_fault_text(const BodyFault& f, const std::string& label) {
  switch (f.kind) {
    case BodyFault::Kind::Send:
      return "Error de red descargando " + label + ": " + f.cause;
    case BodyFault::Kind::Read:
      return "Error de flujo en " + label + ": " + f.cause;
    case BodyFault::Kind::Status:
      return "HTTP " + f.cause + " descargando " + label;
    case BodyFault::Kind::DeclaredTooLarge:
      return "El archivo " + label + " supera el tamaño máximo permitido.";
    case BodyFault::Kind::TooLarge:
      return "Descarga abortada: " + label + " excedió el límite de tamaño.";
    case BodyFault::Kind::Digest:
      return "Hash SHA-1 inválido para " + label + " (posible archivo corrupto o manipulado).";
    case BodyFault::Kind::Open:
      return "No se pudo crear archivo temporal para " + label + ": " + f.cause;
    case BodyFault::Kind::Write:
      return "Error escribiendo " + label + ": " + f.cause;
    case BodyFault::Kind::Close:
      return "Error cerrando " + label + ": " + f.cause;
    case BodyFault::Kind::Commit:
      return "No se pudo mover " + label + " a su destino final: " + f.cause;
  }
  return "Error de red descargando " + label + ": " + f.cause;
}

}  // namespace

Result<std::string> fetch_bytes_capped(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                       std::uint64_t max_bytes) {
  QUARN_TRY(const RemoteUrl target, validate_remote_url(url, allowed_hosts));
  HttpRequest request;
  request.url = target.without_fragment();
  SuccessStatus success;
  LengthLimit cap(max_bytes);
  MemoryBody body;
  const BodyOutcome got = receive_body(client, request, body, {&success, &cap});
  if (!got.ok()) return fail(fetch_fault_text(*got.fault));
  return body.take();
}

Result<std::string> compute_file_sha1(const std::filesystem::path& path) {
  // Non-blocking open so that a FIFO at the path cannot stall the caller; only regular files
  // have a digest worth comparing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  Hasher hasher(Hasher::Algorithm::Sha1);
  std::string buffer(256 * 1024, '\0');
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return fail(std::strerror(e));
    }
    if (n == 0) break;
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return hasher.hex_digest();
}

Result<void> download_verified_file(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                    const std::filesystem::path& dest, std::string_view expected_sha1,
                                    std::string_view label_view, std::uint64_t max_bytes) {
  const std::string label(label_view);
  QUARN_TRY(const RemoteUrl target, validate_remote_url(url, allowed_hosts));
  if (!is_hex_digest(expected_sha1, 40)) return fail("Se rechaza archivo sin SHA-1 verificable: " + label);

  // Temporary files of a download that was killed (the process ended without its clean-up) go
  // the first time a download reaches their destination again.
  remove_abandoned_parts(dest);

  // Reuse a destination that already holds the expected bytes; anything else is replaced below.
  std::error_code ec;
  if (std::filesystem::exists(dest, ec)) {
    auto existing = compute_file_sha1(dest);
    if (existing && equal_ignoring_ascii_case(*existing, expected_sha1)) return {};
  }

  if (dest.has_parent_path()) {
    std::filesystem::create_directories(dest.parent_path(), ec);
    if (ec) return fail("No se pudo crear directorio para " + label + ": " + ec.message());
  }

  HttpRequest request;
  request.url = target.without_fragment();
  TempFileBody file(dest);  // removed on every way out but the commit
  SuccessStatus success;
  LengthLimit cap(max_bytes);
  DigestCheck sha1(Hasher::Algorithm::Sha1, std::string(expected_sha1));
  BodyOutcome got = receive_body(client, request, file, {&success, &cap, &sha1});
  if (got.ok()) got.fault = file.commit();
  if (!got.ok()) return fail(download_fault_text(*got.fault, label));
  return {};
}

}  // namespace quarn::security
