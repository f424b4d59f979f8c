#include "security/remote.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/uuid.h"
#include "security/digest.h"
#include "security/integrity.h"

namespace quarn::security {

namespace {

bool is_success(long status) {
  return status >= 200 && status <= 299;
}

std::string errno_text(int e) {
  return std::strerror(e);
}

}  // namespace

Result<std::string> fetch_bytes_capped(const HttpClient& client, std::string_view url, HostList allowed_hosts,
                                       std::uint64_t max_bytes) {
  QUARN_TRY(const RemoteUrl target, validate_remote_url(url, allowed_hosts));

  HttpRequest request;
  request.url = target.without_fragment();
  std::string body;
  std::optional<std::string> refusal;
  const auto outcome = client.stream(
      request,
      [&](const ResponseHead& head) {
        if (!is_success(head.status)) {
          refusal = "El servidor remoto devolvió HTTP " + status_text(head.status);
          return false;
        }
        if (head.content_length && *head.content_length > max_bytes) {
          refusal = "La respuesta supera el tamaño máximo permitido.";
          return false;
        }
        return true;
      },
      [&](std::string_view chunk) {
        if (body.size() + chunk.size() > max_bytes) {
          refusal = "La respuesta excedió el límite máximo de bytes.";
          return false;
        }
        body.append(chunk);
        return true;
      });
  switch (outcome.kind) {
    case StreamOutcome::Kind::Done:
      return body;
    case StreamOutcome::Kind::Stopped:
      return fail(*refusal);
    case StreamOutcome::Kind::SendFailed:
      return fail("Error de red: " + outcome.cause);
    case StreamOutcome::Kind::ReadFailed:
      return fail("Error leyendo respuesta: " + outcome.cause);
  }
  return fail("Error de red: " + outcome.cause);
}

std::filesystem::path partial_download_path(const std::filesystem::path& dest, std::string_view uuid) {
  // stem() drops the last extension; a leading dot does not start one (".cache" stays whole).
  std::string name = dest.filename().stem().string();
  name.append(".").append(uuid).append(".part");
  return dest.parent_path() / name;
}

Result<std::string> compute_file_sha1(const std::filesystem::path& path) {
  // Non-blocking open so that a FIFO at the path cannot stall the caller; only regular files
  // have a digest worth comparing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno_text(errno));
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
      return fail(errno_text(e));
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

  const std::filesystem::path temp = partial_download_path(dest, platform::new_uuid_v4());
  std::FILE* file = nullptr;
  std::optional<std::string> refusal;
  Hasher hasher(Hasher::Algorithm::Sha1);
  std::uint64_t received = 0;

  // Every failure from the request on ends here: the temporary file is closed and deleted
  // (also when it was never created), the destination is left as it was.
  const auto abandon = [&](std::string message) -> Result<void> {
    if (file) std::fclose(file);
    file = nullptr;
    std::remove(temp.c_str());
    return fail(std::move(message));
  };

  HttpRequest request;
  request.url = target.without_fragment();
  // An exception out of the transfer (memory exhausted) must not leave the temporary file either.
  StreamOutcome outcome;
  try {
    outcome = client.stream(
        request,
        [&](const ResponseHead& head) {
          if (!is_success(head.status)) {
            refusal = "HTTP " + status_text(head.status) + " descargando " + label;
            return false;
          }
          if (head.content_length && *head.content_length > max_bytes) {
            refusal = "El archivo " + label + " supera el tamaño máximo permitido.";
            return false;
          }
          file = std::fopen(temp.c_str(), "wb");
          if (!file) {
            refusal = "No se pudo crear archivo temporal para " + label + ": " + errno_text(errno);
            return false;
          }
          return true;
        },
        [&](std::string_view chunk) {
          received += chunk.size();
          if (received > max_bytes) {
            refusal = "Descarga abortada: " + label + " excedió el límite de tamaño.";
            return false;
          }
          hasher.update(chunk);
          if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
            refusal = "Error escribiendo " + label + ": " + errno_text(errno);
            return false;
          }
          return true;
        });
  } catch (...) {
    if (file) std::fclose(file);
    std::remove(temp.c_str());
    throw;
  }

  switch (outcome.kind) {
    case StreamOutcome::Kind::Done:
      break;
    case StreamOutcome::Kind::Stopped:
      return abandon(*refusal);
    case StreamOutcome::Kind::SendFailed:
      return abandon("Error de red descargando " + label + ": " + outcome.cause);
    case StreamOutcome::Kind::ReadFailed:
      return abandon("Error de flujo en " + label + ": " + outcome.cause);
  }
  if (!file) return abandon("Error de red descargando " + label + ": no response head");

  if (std::fflush(file) != 0) return abandon("Error cerrando " + label + ": " + errno_text(errno));
  const int close_rc = std::fclose(file);
  file = nullptr;
  if (close_rc != 0) return abandon("Error cerrando " + label + ": " + errno_text(errno));

  if (!equal_ignoring_ascii_case(hasher.hex_digest(), expected_sha1))
    return abandon("Hash SHA-1 inválido para " + label + " (posible archivo corrupto o manipulado).");

  if (std::rename(temp.c_str(), dest.c_str()) != 0)
    return abandon("No se pudo mover " + label + " a su destino final: " + errno_text(errno));
  return {};
}

}  // namespace quarn::security
